#include "threadconnections.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <vector>

#include "db/dbhelper.h"

namespace {

std::atomic<quint64> nextDatabaseId{1};
std::atomic<quint64> nextThreadTag{1};

std::mutex &registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A clone that one thread made for one database.
struct Clone {
    quint64 databaseId;
    quint64 generation;
    QString name;
    QSqlDatabase database;
};

void drop(Clone &clone)
{
    clone.database.close();
    clone.database = QSqlDatabase();
    std::lock_guard<std::mutex> lock(registryMutex());
    QSqlDatabase::removeDatabase(clone.name);
}

// The clones of the calling thread; whatever is left goes when the thread ends.
struct ThreadClones {
    std::vector<Clone> clones;
    ~ThreadClones()
    {
        for (Clone &clone : clones) {
            drop(clone);
        }
    }
};

thread_local ThreadClones threadClones;

}  // namespace

ThreadConnections::ThreadConnections(const QString &name) : name_(name), id_(nextDatabaseId++) {}

ThreadConnections::~ThreadConnections()
{
    // Other threads drop theirs when they end; the id never comes back.
    auto &clones = threadClones.clones;
    for (auto it = clones.begin(); it != clones.end();) {
        if (it->databaseId == id_) {
            drop(*it);
            it = clones.erase(it);
        } else {
            ++it;
        }
    }
}

quint64 ThreadConnections::threadTag()
{
    thread_local const quint64 tag = nextThreadTag++;
    return tag;
}

std::unique_lock<std::mutex> ThreadConnections::registryLock()
{
    return std::unique_lock<std::mutex>(registryMutex());
}

ThreadConnections::Lock ThreadConnections::lock()
{
    return Lock(statements_);
}

void ThreadConnections::configure(QSqlDatabase &database)
{
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
}

ThreadConnections::Opened ThreadConnections::openFirst(const Lock &lock, QSqlDatabase &db, const QString &engine,
                                                       const DbInfo &info, QString &detail)
{
    bool stale = false;
    {
        std::lock_guard<std::mutex> registry(registryMutex());
        stale = QSqlDatabase::contains(name_);
    }
    if (stale) {
        db = QSqlDatabase();
        reset(lock);
    }
    bool setUp = false;
    {
        std::lock_guard<std::mutex> registry(registryMutex());
        setUp = DbHelper::initDatabase(false, engine, db, info);
    }
    if (!setUp) {
        return Opened::SetUpFailed;
    }
    configure(db);
    if (!db.open()) {
        detail = db.lastError().text();
        return Opened::NotOpened;
    }
    // SQLite opens any file; the first read tells whether it is a database.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))) {
        detail = probe.lastError().text();
        probe.finish();
        db.close();
        return Opened::NotOpened;
    }
    adopt(lock, db);
    return Opened::Yes;
}

void ThreadConnections::closeAll(const Lock &lock, QSqlDatabase &db)
{
    if (db.isOpen()) {
        db.close();
    }
    db = QSqlDatabase();
    reset(lock);
}

void ThreadConnections::adopt(const Lock &, const QSqlDatabase &opened)
{
    ++generation_;
    openerTag_ = threadTag();
    opened_ = opened;
}

void ThreadConnections::reset(const Lock &lock)
{
    ++generation_;
    openerTag_ = 0;
    connection(lock);  // drops the calling thread's stale clone
    opened_.close();
    opened_ = QSqlDatabase();
    std::lock_guard<std::mutex> registry(registryMutex());
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase ThreadConnections::connection(const Lock &)
{
    const quint64 tag = threadTag();
    if (openerTag_ != 0 && tag == openerTag_) {
        return opened_;
    }
    auto &clones = threadClones.clones;
    for (auto it = clones.begin(); it != clones.end(); ++it) {
        if (it->databaseId != id_) {
            continue;
        }
        if (it->generation == generation_) {
            return it->database;
        }
        drop(*it);
        clones.erase(it);
        break;
    }
    if (openerTag_ == 0) {
        return QSqlDatabase();
    }
    // The database's id in the name too: a thread may still hold the clone of
    // an earlier database of the same name, which it drops only when it ends.
    const QString cloneName = QStringLiteral("%1_t%2_d%3").arg(name_).arg(tag).arg(id_);
    Clone clone{id_, generation_, cloneName, QSqlDatabase()};
    {
        std::lock_guard<std::mutex> registry(registryMutex());
        clone.database = QSqlDatabase::cloneDatabase(name_, cloneName);
    }
    if (!clone.database.open()) {
        drop(clone);
        return QSqlDatabase();
    }
    clones.push_back(clone);
    return clone.database;
}
