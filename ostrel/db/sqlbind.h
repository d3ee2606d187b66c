#ifndef SQLBIND_H
#define SQLBIND_H

// Binds a statement's values in order. A text is always bound as a text: a
// null QString (an unset field) becomes the empty text, not SQL NULL, so
// columns written empty read back as such and compare equal to ''.

#include <QVariantList>

class QSqlQuery;

namespace sqlbind {

void bindAll(QSqlQuery &query, const QVariantList &values);

}  // namespace sqlbind

#endif  // SQLBIND_H
