#ifndef DBLOG_H
#define DBLOG_H

// Error lines of the client's databases: category "main", the database's tag
// first. Statements and driver texts pass through with their quoted literals
// masked; bound values are never given here.

#include <QString>

class QSqlError;

namespace dblog {

void error(const char *tag, const QString &text);
// The driver's error text followed by the statement.
void sqlFailure(const char *tag, const QSqlError &error, const QString &sql);

}  // namespace dblog

#endif  // DBLOG_H
