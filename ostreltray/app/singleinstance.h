#ifndef SINGLEINSTANCE_H
#define SINGLEINSTANCE_H

// One watchdog per user: a lock file in the user's runtime folder, or in the
// temporary folder with the user id in its name. It counts as stale only once
// the process holding it is gone, so a killed watchdog does not block the next.

#include <QLockFile>
#include <QString>

#include <memory>

class SingleInstance
{
public:
    SingleInstance();
    ~SingleInstance();

    // The lock file this user's watchdog takes.
    static QString lockFilePath();

    // True when this process now holds the lock (or already did).
    bool tryLock();
    void unlock();

private:
    std::unique_ptr<QLockFile> m_lock;
};

#endif  // SINGLEINSTANCE_H
