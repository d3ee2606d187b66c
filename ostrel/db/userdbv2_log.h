#ifndef USERDBV2_LOG_H
#define USERDBV2_LOG_H

// The per-user database's error lines, tagged "(usrdb2)".

#include "dblog.h"

namespace usrdb2 {

inline void logError(const QString &text)
{
    dblog::error("(usrdb2)", text);
}

inline void logSqlFailure(const QSqlError &error, const QString &sql)
{
    dblog::sqlFailure("(usrdb2)", error, sql);
}

}  // namespace usrdb2

#endif  // USERDBV2_LOG_H
