/*
 * Checks names and builds quoted SQL fragments from them, and blanks the quoted values of a
 * statement. The column list and order builders check each name before quoting it, because quoting
 * by engine only wraps the name and escapes nothing inside it. Both return an empty string for
 * input they refuse, so a caller has to test for that before using the result.
 */
#include "sqltext.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>

bool varnel::isSqlIdentifier(const QString &name)
{
    if (name.isEmpty()) {
        return false;
    }
    for (int i = 0; i < name.size(); ++i) {
        const ushort c = name.at(i).unicode();
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        // A digit counts only after the first character: t1 passes, 1t does not.
        if (!letter && !(digit && i > 0)) {
            return false;
        }
    }
    return true;
}

QString varnel::quoteIdentifier(DbType type, const QString &name)
{
    switch (type) {
    case DbType_MySql:
        return QLatin1Char('`') + name + QLatin1Char('`');
    case DbType_SqlServer:
        return QLatin1Char('[') + name + QLatin1Char(']');
    default:
        return QLatin1Char('"') + name + QLatin1Char('"');
    }
}

QString varnel::quoteIdentifier(const QSqlDatabase &database, const QString &name)
{
    const QSqlDriver *driver = database.driver();
    // With no driver to supply the quote characters, the name comes back unquoted.
    return driver ? driver->escapeIdentifier(name, QSqlDriver::FieldName) : name;
}

QString varnel::quoteColumnList(DbType type, const QString &columns)
{
    if (columns.trimmed() == QLatin1String("*")) {
        return QStringLiteral("*");
    }
    QStringList quoted;
    // One bad part rejects the whole list: "id," splits into "id" and an empty part, so the result
    // is empty. For SQL Server "id, name" gives [id],[name].
    for (const QString &column : columns.split(QLatin1Char(','))) {
        const QString name = column.trimmed();
        if (!isSqlIdentifier(name)) {
            return QString();
        }
        quoted << quoteIdentifier(type, name);
    }
    return quoted.join(QLatin1Char(','));
}

QString varnel::quoteOrderColumn(const QSqlDatabase &database, const QString &order)
{
    // Runs of spaces collapse first, so "id   DESC" has two parts. Empty input still yields one
    // empty part, which keeps at(0) valid and fails the identifier check.
    const QStringList parts = order.simplified().split(QLatin1Char(' '));
    if (parts.size() > 2 || !isSqlIdentifier(parts.at(0))) {
        return QString();
    }
    QString text = quoteIdentifier(database, parts.at(0));
    if (parts.size() == 2) {
        const QString direction = parts.at(1).toLower();
        if (direction != QLatin1String("asc") && direction != QLatin1String("desc")) {
            return QString();
        }
        text += QLatin1Char(' ') + direction;
    }
    return text;
}

QString varnel::maskSqlLiterals(const QString &sql)
{
    QString masked;
    masked.reserve(sql.size());
    const int length = sql.size();
    int i = 0;
    while (i < length) {
        const QChar quote = sql.at(i);
        if (quote != QLatin1Char('\'') && quote != QLatin1Char('"')) {
            masked += quote;
            ++i;
            continue;
        }
        // Skip to the closing quote; a doubled quote or a backslash escape
        // stays inside the run.
        ++i;
        while (i < length) {
            const QChar ch = sql.at(i);
            if (ch == QLatin1Char('\\')) {
                // A backslash at the very end takes i past length; both loops compare with <, so
                // they just stop.
                i += 2;
            } else if (ch == quote) {
                if (i + 1 < length && sql.at(i + 1) == quote) {
                    i += 2;
                } else {
                    ++i;
                    break;
                }
            } else {
                ++i;
            }
        }
        // One placeholder stands for the whole run: a = 'it''s' becomes a = '?'.
        masked += QLatin1String("'?'");
    }
    return masked;
}
