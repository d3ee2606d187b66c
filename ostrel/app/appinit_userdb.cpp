// The signed-in user's configuration database: opened at start, filled once
// from an older version's file, and read into AppData.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "appdata.h"
#include "appinit.h"
#include "appinit_log.h"
#include "db/userdb.h"
#include "db/userdbv2.h"
#include "ipc/ipchelper.h"
#include "userfiles.h"

namespace {

void logOpenFailure(const QString &path)
{
    APIIT_ERROR() << QStringLiteral("open db %1 fail").arg(path);
}

void makeFolder(const QString &path)
{
    if (!path.isEmpty()) {
        QDir().mkpath(path);
    }
}

}  // namespace

void applyLayoutKey(const QString &key)
{
    const QStringList parts = key.split(QLatin1Char('_'));
    bool firstOk = false;
    bool lastOk = false;
    const int first = parts.size() == 2 ? parts.at(0).toInt(&firstOk) : 0;
    const int last = parts.size() == 2 ? parts.at(1).toInt(&lastOk) : 0;
    if (!firstOk || !lastOk || first < 0 || last < first || last > AppData::MaxWindows) {
        applyLayoutKey(QStringLiteral("1_4"));
        return;
    }
    if (first == 0) {
        AppData::LayoutFirst = 1;
        AppData::LayoutCount = 1;
        return;
    }
    AppData::LayoutFirst = first;
    AppData::LayoutCount = last - first + 1;
}

bool AppInit::openLocalUserDb()
{
    const QString name = AppData::localUser().UserName;
    const QString legacyPath = userfiles::dbPath(configDir(), QString(), name);
    const QString currentPath = userfiles::dbPath(configDir(), QStringLiteral("user_"), name);
    if (legacyPath.isEmpty() || currentPath.isEmpty()) {
        APIIT_ERROR() << "user db path refused";
        return false;
    }
    const bool hadCurrent = QFileInfo::exists(currentPath);
    const bool hadLegacy = QFileInfo::exists(legacyPath);
    QDir().mkpath(configDir());
    if (!UserDBV2::Instance()->open(currentPath)) {
        logOpenFailure(currentPath);
        return false;
    }
    if (!hadCurrent && hadLegacy) {
        migrateLegacyDb(legacyPath);
    }
    loadUserValues(true);
    return true;
}

bool AppInit::openPlatformUserDb()
{
    const QString path =
        userfiles::dbPath(configDir(), QStringLiteral("user_qorv_"), AppData::platformUser().UserName);
    if (path.isEmpty()) {
        APIIT_ERROR() << "user db path refused";
        return false;
    }
    QDir().mkpath(configDir());
    if (!UserDBV2::Instance()->open(path)) {
        logOpenFailure(path);
        return false;
    }
    loadUserValues(false);
    return true;
}

void AppInit::migrateLegacyDb(const QString &legacyPath)
{
    UserDBV2 *target = UserDBV2::Instance();
    UserDb *legacy = UserDb::Instance();
    // The legacy file goes only once all of it has arrived; anything less
    // keeps it for a later look (the new file stops further migrations).
    bool complete = legacy->open(legacyPath);
    if (!complete) {
        logOpenFailure(legacyPath);
    }

    bool patrolling = false;
    QString videoType;
    int videoScaleMode = 0;
    bool readOk = false;
    if (complete && legacy->getViewSettings(patrolling, videoType, videoScaleMode, &readOk)) {
        BackupRecovery backup = AppData::backupRecovery();
        backup.globalVideo.VideoType = videoType;
        backup.globalVideo.VideoScaleMode = videoScaleMode;
        complete = target->updateBackupRecovery(backup) && complete;
        PatrolPara patrol = AppData::patrolPara();
        patrol.State = patrolling ? 1 : 0;
        complete = target->updatePatrolPara(patrol) && complete;
    }
    complete = complete && readOk;

    // Unreadable counts as empty: the start values replace the new file's.
    const SystemConfig config = complete ? legacy->getSysConfig(&readOk) : SystemConfig();
    complete = target->updateSystemConfig(config) && complete && readOk;

    if (legacy->isOpened()) {
        const QList<DbDevice> devices = legacy->getDevices(&readOk);
        complete = complete && readOk;
        for (const DbDevice &device : devices) {
            if (!target->addDevice(device)) {
                APIIT_ERROR() << "migrate dev fail";
                complete = false;
            }
        }
    }
    legacy->close();
    if (complete) {
        QFile::remove(legacyPath);
    } else {
        APIIT_ERROR() << QStringLiteral("legacy db %1 kept").arg(legacyPath);
    }
}

void AppInit::loadUserValues(bool localLogin)
{
    UserDBV2 *db = UserDBV2::Instance();
    SystemConfig config;
    if (db->getSystemConfig(config)) {
        AppData::setSystemConfig(config);
    }
    QList<GroupPara> groups;
    if (db->getGroups(groups)) {
        for (GroupPara &group : groups) {
            IPCHelper::translateDefaultGroupName(group.name);
        }
        AppData::setGroups(groups);
    }
    if (localLogin) {
        RecordSchedule schedule;
        if (db->getRecordSchedule(schedule)) {
            AppData::setRecordSchedule(schedule);
        }
    }
    BackupRecovery backup = AppData::backupRecovery();
    if (db->getBackupRecovery(backup)) {
        if (!localLogin) {
            backup.globalOperation.InPreview = false;
        }
        AppData::setBackupRecovery(backup);
    }
    if (localLogin) {
        PatrolPara patrol;
        if (db->getPatrolPara(patrol)) {
            AppData::setPatrolPara(patrol);
        }
    }
    const SystemConfig current = AppData::systemConfig();
    makeFolder(current.path.SnapshotPath);
    makeFolder(current.path.RecordPath);
    applyLayoutKey(AppData::backupRecovery().globalVideo.VideoType);
}
