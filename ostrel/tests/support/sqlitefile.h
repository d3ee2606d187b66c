#ifndef SQLITEFILE_H
#define SQLITEFILE_H

// A database file read and changed with plain SQLite, behind the client's
// back: what is really on disk, and rows of older or damaged forms.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

struct sqlite3;

class SqliteFile
{
public:
    explicit SqliteFile(const QString &path);
    ~SqliteFile();
    SqliteFile(const SqliteFile &) = delete;
    SqliteFile &operator=(const SqliteFile &) = delete;

    // Runs one statement with its values bound in order; false on any error.
    bool exec(const QString &sql, const QVariantList &values = {});
    // Every row of a query, each column as text (NULL as a null QString).
    QList<QStringList> rows(const QString &sql, const QVariantList &values = {});
    // The first column of the first row; empty when there is none.
    QString value(const QString &sql, const QVariantList &values = {});
    // "name type" of each column of the table, in order, with " PRIMARY KEY"
    // after a key column.
    QStringList columns(const QString &table);
    QStringList tables();
    QString lastError() const { return error_; }

private:
    sqlite3 *db_ = nullptr;
    QString error_;
};

#endif  // SQLITEFILE_H
