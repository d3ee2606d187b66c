#ifndef SQLVALUES_H
#define SQLVALUES_H

// Values into and out of the client's statements.

#include <QString>
#include <QVariantList>

#include <cstdint>

class QSqlQuery;
class QSqlRecord;

namespace sqlvalues {

// Binds the values in order. A text is always bound as a text: a null
// QString (an unset field) becomes the empty text, not SQL NULL, so columns
// written empty read back as such and compare equal to ''.
void bindAll(QSqlQuery &query, const QVariantList &values);

// A column of a row by name, as text; a column the table lacks reads empty.
QString columnText(const QSqlRecord &row, const char *column);
// A column as a flag: true for any non-zero number.
bool columnFlag(const QSqlRecord &row, const char *column);

// The local time as stored: "yyyy-MM-dd HH:mm:ss".
QString localNow();
// A stored local time in seconds since 1970; 0 for a text of another form.
int64_t localSeconds(const QString &stored);

}  // namespace sqlvalues

#endif  // SQLVALUES_H
