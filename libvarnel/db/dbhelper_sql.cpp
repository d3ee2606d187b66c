#include <QRegularExpression>

#include "dbhelper.h"
#include "sqltext.h"

QString DbHelper::getSelect1Sql(DbType dbType)
{
    return dbType == DbType_Oracle ? QStringLiteral("select 1 from dual") : QStringLiteral("select 1");
}

QString DbHelper::getSelectCountSql(DbType dbType, const QString &tableName, const QString &columnNames,
                                    const QString &whereSql, const QString &orderSql, int count)
{
    const QString columns = varnel::quoteColumnList(dbType, columnNames);
    if (columns.isEmpty() || !varnel::isSqlIdentifier(tableName)) {
        return QString();
    }
    const QString table = varnel::quoteIdentifier(dbType, tableName);

    QString where = QStringLiteral("where 1=1");
    if (!whereSql.isEmpty()) {
        where += QStringLiteral(" and ") + whereSql;
    }
    const QString order = orderSql.isEmpty() ? QString() : QStringLiteral(" order by ") + orderSql;
    const QString rows = QString::number(count);

    switch (dbType) {
    case DbType_SqlServer:
        return QStringLiteral("select top %1 %2 from %3 %4%5").arg(rows, columns, table, where, order);
    case DbType_Oracle:
        return QStringLiteral("select %1 from (select %1 from %2 %3%4) where rownum <= %5 order by rownum asc")
            .arg(columns, table, where, order, rows);
    default:
        return QStringLiteral("select %1 from %2 %3%4 limit %5").arg(columns, table, where, order, rows);
    }
}

void DbHelper::getBetweenDate(QString &sql, QVariantList &values, const QString &dbType, const QString &fieldName,
                              const QString &startTime, const QString &endTime, bool plain)
{
    if (!varnel::isSqlIdentifier(fieldName)) {
        return;
    }
    const QString type = dbType.toUpper();
    const QString field = varnel::quoteIdentifier(getDbType(type), fieldName);

    // %1 the field, %2 the comparison; the date itself is always a placeholder.
    QString pattern;
    if (plain) {
        pattern = QStringLiteral(" and %1 %2 ?");
    } else if (type == QLatin1String("SQLITE")) {
        pattern = QStringLiteral(" and datetime(%1) %2 ?");
    } else if (type == QLatin1String("MYSQL")) {
        pattern = QStringLiteral(" and unix_timestamp(%1) %2 unix_timestamp(?)");
    } else if (type == QLatin1String("POSTGRESQL") || type == QLatin1String("KINGBASE")) {
        pattern = QStringLiteral(" and to_timestamp(%1) %2 to_timestamp(?)");
    } else if (type == QLatin1String("SQLSERVER")) {
        pattern = QStringLiteral(" and %1 %2 convert(varchar(100), ?, 20)");
    } else if (type == QLatin1String("ORACLE")) {
        pattern = QStringLiteral(" and %1 %2 to_date(?, 'yyyy-MM-dd hh24:mi:ss')");
    } else {
        pattern = QStringLiteral(" and %1 %2 ?");
    }
    sql += pattern.arg(field, QStringLiteral(">="));
    sql += pattern.arg(field, QStringLiteral("<="));
    values << startTime << endTime;
}

void DbHelper::checkSql(const QString &dbType, QString &sql)
{
    replaceColumnType(sql, QStringLiteral("INTEGER"));
    if (dbType != QLatin1String("MYSQL")) {
        replaceColumnName(sql, QStringLiteral("current"));
        replaceColumnName(sql, QStringLiteral("plan"));
    }
    sql.replace(QStringLiteral("REAL(11,1)"), QStringLiteral("REAL"));
    sql.remove(QStringLiteral(" AUTOINCREMENT"));
    if (dbType == QLatin1String("SQLSERVER")) {
        sql.replace(QStringLiteral("DROP TABLE IF EXISTS"), QStringLiteral("DROP TABLE"));
    } else if (dbType == QLatin1String("ORACLE")) {
        sql.replace(QStringLiteral("DROP TABLE IF EXISTS"), QStringLiteral("DROP TABLE"));
        sql.remove(QLatin1Char(';'));
    }
}

bool DbHelper::existNoSupportSql(const QString &sql)
{
    if (sql.length() < 5) {
        return true;
    }
    for (const char *prefix :
         {"--", "PRAGMA", "BEGIN TRANSACTION", "COMMIT TRANSACTION", "DROP INDEX IF EXISTS"}) {
        if (sql.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

void DbHelper::replaceColumnName(QString &sql, const QString &columnName)
{
    if (columnName.isEmpty() || !sql.contains(columnName)) {
        return;
    }
    QStringList pieces = sql.split(QLatin1Char(','));
    const QString quoted = QLatin1Char('"') + columnName + QLatin1Char('"');
    for (QString &piece : pieces) {
        if (piece.contains(columnName) && !piece.contains(columnName + QLatin1Char('_')) &&
            !piece.contains(QLatin1Char('_') + columnName)) {
            piece.replace(columnName, quoted);
        }
    }
    sql = pieces.join(QLatin1Char(','));
}

void DbHelper::replaceColumnType(QString &sql, const QString &columnType)
{
    if (columnType.isEmpty() || !sql.contains(columnType)) {
        return;
    }
    sql.replace(QStringLiteral("INTEGER ("), QStringLiteral("INTEGER("));
    const QRegularExpression width(QRegularExpression::escape(columnType) + QStringLiteral("\\(\\d+\\)"));
    const QRegularExpressionMatch match = width.match(sql);
    if (match.hasMatch()) {
        sql.replace(match.captured(0), columnType);
    }
}
