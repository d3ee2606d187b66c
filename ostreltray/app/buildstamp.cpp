#include "buildstamp.h"

#include <QDateTime>
#include <QLocale>

QString buildTimeText(const char *compileDate, const char *compileTime)
{
    // The compiler pads a one-digit day with a space; "dd" wants a zero.
    QString text = QString::fromLatin1(compileDate) + QString::fromLatin1(compileTime);
    text.replace(QStringLiteral("  "), QStringLiteral(" 0"));
    const QDateTime time = QLocale(QLocale::English).toDateTime(text, QStringLiteral("MMM dd yyyyhh:mm:ss"));
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}
