#include "sqlbind.h"

#include <QSqlQuery>

namespace sqlbind {

void bindAll(QSqlQuery &query, const QVariantList &values)
{
    for (const QVariant &value : values) {
        if (value.type() == QVariant::String && value.isNull()) {
            query.addBindValue(QVariant(QStringLiteral("")));
        } else {
            query.addBindValue(value);
        }
    }
}

}  // namespace sqlbind
