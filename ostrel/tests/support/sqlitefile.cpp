/*
 * Wraps one SQLite connection and returns results as text. rows() prepares, binds, steps and
 * finalizes, and exec() and the other queries go through it. Failures are kept in error_, which
 * rows() sets but does not clear; exec() clears it first, so its result speaks of its own
 * statement alone.
 */
#include "sqlitefile.h"

#include <sqlite3.h>

SqliteFile::SqliteFile(const QString &path)
{
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    }
    sqlite3_busy_timeout(db_, 5000);
}

SqliteFile::~SqliteFile()
{
    sqlite3_close(db_);
}

QList<QStringList> SqliteFile::rows(const QString &sql, const QVariantList &values)
{
    QList<QStringList> result;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        return result;
    }
    for (int i = 0; i < values.size(); ++i) {
        // Integers keep their type; other values, a double or a bool included, are bound as text.
        if (values.at(i).type() == QVariant::LongLong || values.at(i).type() == QVariant::Int) {
            sqlite3_bind_int64(statement, i + 1, values.at(i).toLongLong());
        } else {
            const QByteArray text = values.at(i).toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the byte array
            // dies at the end of this block.
            sqlite3_bind_text(statement, i + 1, text.constData(), text.size(), SQLITE_TRANSIENT);
        }
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
            row << (text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, c)) : QString());
        }
        result << row;
    }
    if (step != SQLITE_DONE) {
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    }
    sqlite3_finalize(statement);
    return result;
}

bool SqliteFile::exec(const QString &sql, const QVariantList &values)
{
    error_.clear();
    rows(sql, values);
    return error_.isEmpty();
}

QString SqliteFile::value(const QString &sql, const QVariantList &values)
{
    const QList<QStringList> result = rows(sql, values);
    return result.isEmpty() || result.first().isEmpty() ? QString() : result.first().first();
}

QStringList SqliteFile::columns(const QString &table)
{
    QStringList result;
    for (const QStringList &row : rows(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        result << row.at(1) + QLatin1Char(' ') + row.at(2) +
                      (row.at(5) == QLatin1String("0") ? QString() : QStringLiteral(" PRIMARY KEY"));
    }
    return result;
}

QStringList SqliteFile::tables()
{
    QStringList result;
    for (const QStringList &row :
         rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))) {
        result << row.first();
    }
    return result;
}
