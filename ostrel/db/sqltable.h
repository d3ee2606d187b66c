#ifndef SQLTABLE_H
#define SQLTABLE_H

// One table of a client database's fixed schema, and the statement texts
// built from it. Table and column names come from the schema only; values
// are always "?" placeholders.

#include <QList>
#include <QPair>
#include <QString>

struct SqlTable {
    QString name;
    QList<QPair<QString, QString>> columns;  // name, type text, in order

    // "CREATE TABLE <name> ( <column> <type>, <column> <type>);"
    QString createSql() const;
    // "INSERT INTO <name> ( <columns> ) VALUES ( ?, ... );"
    QString insertSql() const;
    // "SELECT * FROM <name>"
    QString selectSql() const;
};

#endif  // SQLTABLE_H
