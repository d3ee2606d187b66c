#pragma once
// The read-write lock of an adapter table. Starts and stops wait for it
// exclusively; traffic only tries it shared and gives up at once. Writers are
// preferred, so a start or stop is not starved by steady traffic.
#include <pthread.h>

class MirvSadpTableLock {
public:
    MirvSadpTableLock();
    ~MirvSadpTableLock();
    MirvSadpTableLock(const MirvSadpTableLock&) = delete;
    MirvSadpTableLock& operator=(const MirvSadpTableLock&) = delete;

    void lockExclusive();
    // False while a start or stop holds or waits for the lock.
    bool tryLockShared();
    void unlock();

private:
    pthread_rwlock_t lock_;
};
