#include "mirv_sadp_table_lock.h"

MirvSadpTableLock::MirvSadpTableLock() {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&lock_, &attr);
    pthread_rwlockattr_destroy(&attr);
}

MirvSadpTableLock::~MirvSadpTableLock() { pthread_rwlock_destroy(&lock_); }

void MirvSadpTableLock::lockExclusive() { pthread_rwlock_wrlock(&lock_); }

bool MirvSadpTableLock::tryLockShared() { return pthread_rwlock_tryrdlock(&lock_) == 0; }

void MirvSadpTableLock::unlock() { pthread_rwlock_unlock(&lock_); }
