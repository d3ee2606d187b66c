// The statement masker of the failure log: no quote survives outside a mask.

#include <cstdint>
#include <cstdlib>

#include <QString>

#include "db/sqltext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    QString rest = varnel::maskSqlLiterals(sql);
    rest.remove(QStringLiteral("'?'"));
    if (rest.contains(QLatin1Char('\'')) || rest.contains(QLatin1Char('"'))) {
        std::abort();
    }
    // Identifier checks take any text too.
    if (varnel::isSqlIdentifier(sql) && (sql.contains(QLatin1Char(' ')) || sql.contains(QLatin1Char(';')))) {
        std::abort();
    }
    varnel::quoteColumnList(DbType_Sqlite, sql);
    return 0;
}
