#include "sqlvalues.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

namespace sqlvalues {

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

QString columnText(const QSqlRecord &row, const char *column)
{
    const int index = row.indexOf(QLatin1String(column));
    return index < 0 ? QString() : row.value(index).toString();
}

bool columnFlag(const QSqlRecord &row, const char *column)
{
    const int index = row.indexOf(QLatin1String(column));
    return index >= 0 && row.value(index).toLongLong() != 0;
}

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

}  // namespace

QString localNow()
{
    return QDateTime::currentDateTime().toString(kTimeFormat);
}

int64_t localSeconds(const QString &stored)
{
    const QDateTime time = QDateTime::fromString(stored, kTimeFormat);
    return time.isValid() ? time.toSecsSinceEpoch() : 0;
}

}  // namespace sqlvalues
