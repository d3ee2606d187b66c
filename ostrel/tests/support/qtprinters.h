#ifndef QTPRINTERS_H
#define QTPRINTERS_H

// Readable Qt values in GoogleTest's failure messages.

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

#endif  // QTPRINTERS_H
