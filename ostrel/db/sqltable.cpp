#include "sqltable.h"

#include <QStringList>

QString SqlTable::createSql() const
{
    QStringList items;
    for (const auto &column : columns) {
        items << QStringLiteral(" %1 %2").arg(column.first, column.second);
    }
    return QStringLiteral("CREATE TABLE %1 (").arg(name) + items.join(QLatin1Char(',')) + QStringLiteral(");");
}

QString SqlTable::insertSql() const
{
    QStringList names;
    QStringList marks;
    for (const auto &column : columns) {
        names << column.first;
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 ( %2 ) VALUES ( %3 );")
        .arg(name, names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

QString SqlTable::selectSql() const
{
    return QStringLiteral("SELECT * FROM %1").arg(name);
}
