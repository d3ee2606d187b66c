#include "userdbv2.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include "db/dbhelper.h"
#include "db/sqltext.h"
#include "dblog.h"
#include "helper/quihelper.h"
#include "helper/sharedinstance.h"
#include "sqlbind.h"
#include "storedsecret.h"
#include "userdbv2_log.h"

namespace {

const char kConnectionName[] = "qt_sql_connection_userdbv2";

using usrdb2::logError;
using usrdb2::logSqlFailure;

}  // namespace

UserDBV2 *UserDBV2::Instance()
{
    return varnel::SharedInstance<UserDBV2>::get();
}

UserDBV2::UserDBV2() : tables(catalogue()), connections(QString::fromLatin1(kConnectionName))
{
    registerConfigRecordTypes();
    dbInfo.connName = QString::fromLatin1(kConnectionName);
}

UserDBV2::~UserDBV2()
{
    close();
}

QList<UserDBV2::TableInfo> UserDBV2::catalogue()
{
    const QString text = QStringLiteral("TEXT");
    const QString key = QStringLiteral("TEXT PRIMARY KEY");
    auto columns = [&](std::initializer_list<const char *> names, const char *keyColumn = nullptr) {
        QList<QPair<QString, QString>> list;
        for (const char *name : names) {
            list.append({QString::fromLatin1(name), keyColumn && qstrcmp(name, keyColumn) == 0 ? key : text});
        }
        return list;
    };
    return {
        {QStringLiteral("SystemConfigTable"),
         columns({"BasicConfig", "PathConfig", "TimeConfig", "SyncTimeConfig", "StateHintConfig", "OthersConfig"})},
        {QStringLiteral("BackupRecoveryTable"), columns({"GlobalVideo", "GlobalOperation", "Others"})},
        {QStringLiteral("DeviceTable"),
         columns({"SN", "DeviceName", "IPAddress", "NetMask", "Gateway", "DNS", "Type", "DeviceGroup", "Model", "ID",
                  "Version", "UserName", "Password", "ModelFixed", "Advanced", "OpState", "Others"},
                 "SN")},
        {QStringLiteral("GroupTable"), columns({"Name", "OpState", "Others"}, "Name")},
        {QStringLiteral("PatrolTable"), columns({"Patrol", "Others"})},
        {QStringLiteral("RecordScheduleTable"), columns({"DiskConfig", "FileConfig", "TimeConfig", "Others"})},
    };
}

// ---- statement texts ----

QString UserDBV2::createSql(TableId id) const
{
    QStringList items;
    for (const auto &column : tables.at(id).columns) {
        items << QStringLiteral(" %1 %2").arg(column.first, column.second);
    }
    return QStringLiteral("CREATE TABLE %1 (").arg(tables.at(id).name) + items.join(QLatin1Char(',')) +
           QStringLiteral(");");
}

QString UserDBV2::insertSql(TableId id) const
{
    QStringList names;
    QStringList marks;
    for (const auto &column : tables.at(id).columns) {
        names << column.first;
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 ( %2 ) VALUES ( %3 );")
        .arg(tables.at(id).name, names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

QString UserDBV2::updateRowSql(TableId id) const
{
    QStringList items;
    for (const auto &column : tables.at(id).columns) {
        items << QStringLiteral("%1 = ?").arg(column.first);
    }
    return QStringLiteral("UPDATE %1 SET ").arg(tables.at(id).name) + items.join(QLatin1Char(',')) +
           QLatin1Char(';');
}

QString UserDBV2::selectSql(TableId id) const
{
    return QStringLiteral("SELECT * FROM %1").arg(tables.at(id).name);
}

// ---- statements ----

bool UserDBV2::prepare(QSqlQuery &query, const QString &sql)
{
    if (!query.prepare(sql)) {
        logSqlFailure(query.lastError(), sql);
        return false;
    }
    return true;
}

bool UserDBV2::execute(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    sqlbind::bindAll(query, values);
    if (!query.exec()) {
        logSqlFailure(query.lastError(), sql);
        return false;
    }
    return true;
}

// ---- open and close ----

bool UserDBV2::open(const QString &path, int)
{
    if (path.isEmpty()) {
        return false;
    }
    Lock lock = connections.lock();
    if (isOpen) {
        return true;
    }
    // A failed open before left nothing registered; anything under our name
    // now is stale and would only be replaced with a warning.
    bool stale = false;
    {
        auto registry = ThreadConnections::registryLock();
        stale = QSqlDatabase::contains(connections.name());
    }
    if (stale) {
        db = QSqlDatabase();
        connections.reset(lock);
    }

    dbInfo.dbName = path;
    bool initialised = false;
    {
        auto registry = ThreadConnections::registryLock();
        initialised = DbHelper::initDatabase(false, QStringLiteral("SQLITE"), db, dbInfo);
    }
    if (!initialised) {
        logError(QStringLiteral("init db fail"));
        return false;
    }
    ThreadConnections::configure(db);

    int code = 0;
    QString detail;
    isOpen = db.open();
    if (!isOpen) {
        code = 1;
        detail = db.lastError().text();
    } else {
        // SQLite opens any file; the first read tells whether it is a database.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))) {
            code = 1;
            detail = probe.lastError().text();
        }
    }
    if (code == 0) {
        connections.adopt(lock, db);
        code = prepareTables(lock);
    }
    if (code != 0) {
        isOpen = false;
        logError(QStringLiteral("throw err %1").arg(code) +
                 (detail.isEmpty() ? QString() : QStringLiteral(" ") + varnel::maskSqlLiterals(detail)));
        db.close();
        db = QSqlDatabase();
        connections.reset(lock);
        return false;
    }
    protectStoredPasswords(lock);
    return true;
}

void UserDBV2::close()
{
    Lock lock = connections.lock();
    isOpen = false;
    if (db.isOpen()) {
        db.close();
    }
    db = QSqlDatabase();
    connections.reset(lock);
}

int UserDBV2::prepareTables(const Lock &lock)
{
    const QStringList existing = db.tables();
    for (int i = TID_SYSTEM_CONFIG; i <= TID_RECORD_SCHEDULE; ++i) {
        const TableId id = static_cast<TableId>(i);
        if (!existing.contains(tables.at(id).name)) {
            if (!DbHelper::execSql(createSql(id), db)) {
                return 2;
            }
        } else if (!addMissingColumns(lock, id)) {
            return 2;
        }
        if (id != TID_DEVICE && countRows(lock, id) == 0 && !insertDefaultRow(lock, id)) {
            return 3;
        }
    }
    return 0;
}

// A table from an older or damaged file may lack catalogue columns, and every
// write naming one would fail for good; each missing one is added as TEXT.
bool UserDBV2::addMissingColumns(const Lock &, TableId id)
{
    const TableInfo &table = tables.at(id);
    const QString pragma = QStringLiteral("PRAGMA table_info(%1)").arg(table.name);
    QSqlQuery query(db);
    if (!query.exec(pragma)) {
        logSqlFailure(query.lastError(), pragma);
        return false;
    }
    QStringList present;
    while (query.next()) {
        present << query.value(1).toString();
    }
    for (const auto &column : table.columns) {
        if (present.contains(column.first, Qt::CaseInsensitive)) {
            continue;
        }
        if (!DbHelper::execSql(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(table.name, column.first), db)) {
            return false;
        }
    }
    return true;
}

int UserDBV2::countRows(const Lock &, TableId id)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM '%1'").arg(tables.at(id).name)) || !query.next()) {
        return 0;
    }
    return query.value(0).toInt();
}

bool UserDBV2::insertDefaultRow(const Lock &lock, TableId id)
{
    switch (id) {
    case TID_SYSTEM_CONFIG: {
        SystemConfig config;
        config.path.SnapshotPath = QStringLiteral("%1/%2").arg(QUIHelper::appPath(), QStringLiteral("snapshot"));
        config.path.RecordPath = QStringLiteral("%1/%2").arg(QUIHelper::appPath(), QStringLiteral("record"));
        return writeSystemConfig(lock, insertSql(id), config);
    }
    case TID_BACKUP_RECOVERY:
        return writeBackupRecovery(lock, insertSql(id), BackupRecovery(), "build glb video err", "build glb op err");
    case TID_GROUP:
        return writeGroup(lock, GroupPara{QCoreApplication::translate("IPCHelper", "Default"), GroupOpState()});
    case TID_PATROL:
        return writePatrolPara(lock, insertSql(id), PatrolPara());
    case TID_RECORD_SCHEDULE: {
        RecordSchedule schedule;
        RecordTimeConfig &days = schedule.timeConfig;
        for (QList<RecordTimeSpan> *day : {&days.Monday, &days.Tuesday, &days.Wednesday, &days.Thursday,
                                           &days.Friday, &days.Saturday, &days.Sunday}) {
            day->append(RecordTimeSpan{0, 1440});
        }
        return writeRecordSchedule(lock, insertSql(id), schedule, true);
    }
    case TID_DEVICE:
        break;
    }
    return true;
}

// Older files hold device passwords in the clear; they are protected here in
// one pass rather than waiting for each row's next write.
void UserDBV2::protectStoredPasswords(const Lock &)
{
    const QString select = QStringLiteral("SELECT rowid, Password FROM DeviceTable");
    QSqlQuery rows(db);
    if (!rows.exec(select)) {
        logSqlFailure(rows.lastError(), select);
        return;
    }
    QList<QPair<qlonglong, QString>> plain;
    while (rows.next()) {
        const QString stored = rows.value(1).toString();
        if (!stored.isEmpty() && !storedsecret::isProtected(stored)) {
            plain.append({rows.value(0).toLongLong(), stored});
        }
    }
    rows.finish();
    const QString update = QStringLiteral("UPDATE DeviceTable SET Password = ? WHERE rowid = ?");
    for (const auto &row : plain) {
        QString sealed;
        QString error;
        if (!storedsecret::protect(row.second, sealed, error)) {
            logError(QStringLiteral("protect password fail: ") + error);
            return;  // the same reason would stop every other row
        }
        QSqlQuery query(db);
        if (prepare(query, update)) {
            execute(query, update, {sealed, row.first});
        }
    }
}
