// Table scripts of any content through the engine rewrites.

#include <cstdint>
#include <cstdlib>

#include <QString>

#include "db/dbhelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString script = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    for (const char *type : {"SQLITE", "MYSQL", "SQLSERVER", "ORACLE", "POSTGRESQL", "other"}) {
        QString sql = script;
        DbHelper::checkSql(QLatin1String(type), sql);
        if (QLatin1String(type) == QLatin1String("ORACLE") && sql.contains(QLatin1Char(';'))) {
            std::abort();
        }
        DbHelper::existNoSupportSql(sql);
    }

    // The first line, cut short, as a column name and as a type to remove.
    const QString word = script.section(QLatin1Char('\n'), 0, 0).left(12);
    QString renamed = script;
    DbHelper::replaceColumnName(renamed, word);
    QString retyped = script;
    DbHelper::replaceColumnType(retyped, word);
    if (retyped.size() > script.size()) {
        std::abort();  // removing widths never makes the text longer
    }
    return 0;
}
