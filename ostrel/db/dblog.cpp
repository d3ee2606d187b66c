#include "dblog.h"

#include <QSqlError>

#include "db/sqltext.h"
#include "tarvlog/logger.h"

namespace dblog {

void error(const char *tag, const QString &text)
{
    LOG_CERROR("main").noquote() << tag << text;
}

void sqlFailure(const char *tag, const QSqlError &failure, const QString &sql)
{
    error(tag, varnel::maskSqlLiterals(failure.text()) + QLatin1Char(' ') + varnel::maskSqlLiterals(sql));
}

}  // namespace dblog
