#include "appdata.h"

#include <mutex>
#include <utility>

#include "ostrel/settings.h"
#include "tarvlog/logger.h"

namespace {

// Everything behind AppData's lock.
struct Shared {
    SystemConfig systemConfig;
    BackupRecovery backupRecovery;
    PatrolPara patrolPara;
    RecordSchedule recordSchedule;
    QList<GroupPara> groups;
    LocalUser localUser;
    PlatformUser platformUser;
    QString defaultPassword;
    QString factoryTestUserName;
    QString factoryTestPassword;
};

Shared &shared()
{
    static Shared values;
    return values;
}

template <class T>
T readShared(T Shared::*member, std::shared_mutex &mutex)
{
    std::shared_lock<std::shared_mutex> guard(mutex);
    return shared().*member;
}

// The new value is copied outside the lock and swapped in; the old one is
// dropped after it. Swapping moves, so the shared texts change hands through
// reference counts kept in inline code, which a thread checker can follow.
template <class T>
void writeShared(T Shared::*member, const T &value, std::shared_mutex &mutex)
{
    T replacement(value);
    std::unique_lock<std::shared_mutex> guard(mutex);
    std::swap(shared().*member, replacement);
}

QString account(const char *key)
{
    const QString value = QString::fromStdString(ostrel::settings::text(key));
    if (value.isEmpty()) {
        LOG_CWARNING("main").noquote() << "(main)" << "setting" << key << "is empty";
    }
    return value;
}

}  // namespace

std::shared_mutex &AppData::lock()
{
    static std::shared_mutex mutex;
    return mutex;
}

SystemConfig AppData::systemConfig() { return readShared(&Shared::systemConfig, lock()); }
void AppData::setSystemConfig(const SystemConfig &config) { writeShared(&Shared::systemConfig, config, lock()); }

int AppData::reconnectInterval()
{
    std::shared_lock<std::shared_mutex> guard(lock());
    return shared().systemConfig.time.ReconnectInterval;
}

SystemSyncTimeConfig AppData::syncTimeConfig()
{
    std::shared_lock<std::shared_mutex> guard(lock());
    return shared().systemConfig.syncTime;
}

QString AppData::recordPath()
{
    std::shared_lock<std::shared_mutex> guard(lock());
    return shared().systemConfig.path.RecordPath;
}

BackupRecovery AppData::backupRecovery() { return readShared(&Shared::backupRecovery, lock()); }
void AppData::setBackupRecovery(const BackupRecovery &backup) { writeShared(&Shared::backupRecovery, backup, lock()); }
PatrolPara AppData::patrolPara() { return readShared(&Shared::patrolPara, lock()); }
void AppData::setPatrolPara(const PatrolPara &patrol) { writeShared(&Shared::patrolPara, patrol, lock()); }
RecordSchedule AppData::recordSchedule() { return readShared(&Shared::recordSchedule, lock()); }
void AppData::setRecordSchedule(const RecordSchedule &schedule)
{
    writeShared(&Shared::recordSchedule, schedule, lock());
}
RecordSchedule AppData::setRecordCurDisk(const QString &disk)
{
    std::unique_lock<std::shared_mutex> guard(lock());
    shared().recordSchedule.diskConfig.CurDisk = disk;
    return shared().recordSchedule;
}
RecordSchedule AppData::setRecordStarted(bool started)
{
    std::unique_lock<std::shared_mutex> guard(lock());
    shared().recordSchedule.others.Started = started;
    return shared().recordSchedule;
}
QList<GroupPara> AppData::groups() { return readShared(&Shared::groups, lock()); }
void AppData::setGroups(const QList<GroupPara> &groups) { writeShared(&Shared::groups, groups, lock()); }
LocalUser AppData::localUser() { return readShared(&Shared::localUser, lock()); }
void AppData::setLocalUser(const LocalUser &user) { writeShared(&Shared::localUser, user, lock()); }
PlatformUser AppData::platformUser() { return readShared(&Shared::platformUser, lock()); }
void AppData::setPlatformUser(const PlatformUser &user) { writeShared(&Shared::platformUser, user, lock()); }

void AppData::loadAccounts()
{
    writeShared(&Shared::defaultPassword, account("default_device_password"), lock());
    writeShared(&Shared::factoryTestUserName, account("factory_test_user"), lock());
    writeShared(&Shared::factoryTestPassword, account("factory_test_password"), lock());
}

QString AppData::defaultPassword() { return readShared(&Shared::defaultPassword, lock()); }
QString AppData::factoryTestUserName() { return readShared(&Shared::factoryTestUserName, lock()); }
QString AppData::factoryTestPassword() { return readShared(&Shared::factoryTestPassword, lock()); }
