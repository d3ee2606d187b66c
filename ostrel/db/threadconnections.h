#ifndef THREADCONNECTIONS_H
#define THREADCONNECTIONS_H

// Gives each thread that uses one database its own connection, since Qt
// forbids using a connection from any thread but the one that made it.
//
// The opening thread uses the connection it opened, under the database's own
// name. Every other thread gets a clone of it, named after the database plus
// a tag of the thread, made on its first use and removed when the thread
// ends, or at its first use after reset(). Clones are made with
// QSqlDatabase::cloneDatabase, never by setting the database up again, which
// would replace an empty file. All of it, and every statement, runs under the
// database's one statement lock; SQLite's busy time-out is a second guard.

#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <mutex>

struct DbInfo;

class ThreadConnections
{
public:
    explicit ThreadConnections(const QString &name);
    ~ThreadConnections();
    ThreadConnections(const ThreadConnections &) = delete;
    ThreadConnections &operator=(const ThreadConnections &) = delete;

    using Lock = std::unique_lock<std::mutex>;

    const QString &name() const { return name_; }

    // Takes the statement lock; hold it for the whole of one operation.
    Lock lock();

    // Options every connection of this database carries (the busy time-out);
    // set them before the opening thread opens its connection.
    static void configure(QSqlDatabase &database);

    enum class Opened { Yes, SetUpFailed, NotOpened };
    // Sets up the opening thread's connection under name() with
    // DbHelper::initDatabase (engine, info), opens it and adopts it. A stale
    // registration under the name is dropped first. A file that SQLite opens
    // but cannot read as a database counts as not opened; `detail` says why.
    Opened openFirst(const Lock &lock, QSqlDatabase &db, const QString &engine, const DbInfo &info,
                     QString &detail);
    // Closes db, drops the caller's handle and resets.
    void closeAll(const Lock &lock, QSqlDatabase &db);

    // The calling thread's connection becomes the opening one.
    void adopt(const Lock &lock, const QSqlDatabase &opened);
    // Drops every connection: the one under name() is closed and removed from
    // the registry now (the caller drops its own copies of it first), and
    // with it the calling thread's clone; the other threads' clones go at
    // their next use.
    void reset(const Lock &lock);
    // The calling thread's connection; an invalid one after reset() or when a
    // clone cannot be opened (its statements then fail and are logged).
    QSqlDatabase connection(const Lock &lock);

    // The tag that names the calling thread's clones.
    static quint64 threadTag();

    // Serialises our calls into Qt's connection registry (adding, cloning,
    // removing, listing) across every database and thread, thread ends
    // included. Qt guards the registry with locks of its own that thread
    // checkers cannot see; under this one they can. Never held while taking
    // a statement lock.
    static std::unique_lock<std::mutex> registryLock();

private:
    const QString name_;
    const quint64 id_;
    std::mutex statements_;
    quint64 generation_ = 0;  // changes at every adopt and reset
    quint64 openerTag_ = 0;
    QSqlDatabase opened_;
};

#endif  // THREADCONNECTIONS_H
