#include "singleinstance.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const char kLockName[] = "iOstrel-B4570B86-B91C-4765-910B-8AC47F2DDAAF";

}  // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    unlock();
}

QString SingleInstance::lockFilePath()
{
    // The runtime folder belongs to the user alone (Qt refuses one that does
    // not); the shared temporary folder needs the user in the name.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        return QStringLiteral("%1/%2.lock").arg(runtime, QLatin1String(kLockName));
    }
    return QStringLiteral("%1/%2-%3.lock").arg(QDir::tempPath(), QLatin1String(kLockName), QString::number(::getuid()));
}

bool SingleInstance::tryLock()
{
    if (m_lock && m_lock->isLocked()) {
        return true;
    }
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}

void SingleInstance::unlock()
{
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}
