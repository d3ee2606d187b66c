#ifndef SQLTEXT_H
#define SQLTEXT_H

// Checks and rewrites of SQL text shared by DbHelper's builders and its
// failure log.

#include <QString>

#include "dbtype.h"
#include "varnel_global.h"

class QSqlDatabase;

namespace varnel {

// ^[A-Za-z_][A-Za-z0-9_]*$
VARNEL_EXPORT bool isSqlIdentifier(const QString &name);

// An identifier quoted for the engine: `name` for MySQL, [name] for SQL
// Server, "name" otherwise. Only for names that passed isSqlIdentifier.
VARNEL_EXPORT QString quoteIdentifier(DbType type, const QString &name);
// The same through the connection's own driver.
VARNEL_EXPORT QString quoteIdentifier(const QSqlDatabase &database, const QString &name);

// "*" or identifiers separated by commas, each quoted; empty when any part is
// not an identifier.
VARNEL_EXPORT QString quoteColumnList(DbType type, const QString &columns);

// "column", "column asc" or "column desc" (direction in any case) with the
// column quoted through the connection's driver; empty when not of that form.
VARNEL_EXPORT QString quoteOrderColumn(const QSqlDatabase &database, const QString &order);

// The statement with every single- or double-quoted run (doubled quotes and
// backslash escapes inside it included) replaced by '?', so a log line never
// shows a literal value. An unterminated run is masked to the end.
VARNEL_EXPORT QString maskSqlLiterals(const QString &sql);

}  // namespace varnel

#endif  // SQLTEXT_H
