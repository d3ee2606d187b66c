#ifndef SECRETCOLUMN_H
#define SECRETCOLUMN_H

// Protects, in one pass, the values of a column that older versions of the
// client stored in the clear. Protected and empty values are left alone.

#include <QSqlDatabase>
#include <QString>

namespace secretcolumn {

// `clearOf` turns a stored older value into its clear text (the value as it
// stands when null). Failures are logged with `tag`; false when no value
// could be protected (the reason would stop any other column too).
bool protectClearValues(const QSqlDatabase &db, const QString &table, const QString &column, const char *tag,
                        QString (*clearOf)(const QString &stored) = nullptr);

}  // namespace secretcolumn

#endif  // SECRETCOLUMN_H
