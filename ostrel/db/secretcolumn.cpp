#include "secretcolumn.h"

#include <QList>
#include <QPair>
#include <QSqlError>
#include <QSqlQuery>

#include "dblog.h"
#include "sqlvalues.h"
#include "storedsecret.h"

namespace secretcolumn {

bool protectClearValues(const QSqlDatabase &db, const QString &table, const QString &column, const char *tag,
                        QString (*clearOf)(const QString &stored))
{
    // By rowid, so rows that share a key (a file without one) keep their own.
    const QString select = QStringLiteral("SELECT rowid, %1 FROM %2").arg(column, table);
    QSqlQuery rows(db);
    if (!rows.exec(select)) {
        dblog::sqlFailure(tag, rows.lastError(), select);
        return true;
    }
    QList<QPair<qlonglong, QString>> plain;
    while (rows.next()) {
        const QString stored = rows.value(1).toString();
        if (!stored.isEmpty() && !storedsecret::isProtected(stored)) {
            plain.append({rows.value(0).toLongLong(), stored});
        }
    }
    rows.finish();
    const QString update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(table, column);
    for (const auto &row : plain) {
        QString sealed;
        QString error;
        if (!storedsecret::protect(clearOf ? clearOf(row.second) : row.second, sealed, error)) {
            dblog::error(tag, QStringLiteral("protect %1 fail: %2").arg(column, error));
            return false;
        }
        QSqlQuery query(db);
        if (!query.prepare(update)) {
            dblog::sqlFailure(tag, query.lastError(), update);
            return true;
        }
        sqlvalues::bindAll(query, {sealed, row.first});
        if (!query.exec()) {
            dblog::sqlFailure(tag, query.lastError(), update);
        }
    }
    return true;
}

}  // namespace secretcolumn
