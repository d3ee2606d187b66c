#include "appdata.h"

#include <mutex>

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

template <class T>
void writeShared(T Shared::*member, const T &value, std::shared_mutex &mutex)
{
    std::unique_lock<std::shared_mutex> guard(mutex);
    shared().*member = value;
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
QList<GroupPara> AppData::groups() { return readShared(&Shared::groups, lock()); }
void AppData::setGroups(const QList<GroupPara> &groups) { writeShared(&Shared::groups, groups, lock()); }
LocalUser AppData::localUser() { return readShared(&Shared::localUser, lock()); }
void AppData::setLocalUser(const LocalUser &user) { writeShared(&Shared::localUser, user, lock()); }

void AppData::loadAccounts()
{
    const QString password = account("default_device_password");
    const QString testUser = account("factory_test_user");
    const QString testPassword = account("factory_test_password");
    std::unique_lock<std::shared_mutex> guard(lock());
    shared().defaultPassword = password;
    shared().factoryTestUserName = testUser;
    shared().factoryTestPassword = testPassword;
}

QString AppData::defaultPassword() { return readShared(&Shared::defaultPassword, lock()); }
QString AppData::factoryTestUserName() { return readShared(&Shared::factoryTestUserName, lock()); }
QString AppData::factoryTestPassword() { return readShared(&Shared::factoryTestPassword, lock()); }
