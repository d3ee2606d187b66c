#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegExp>
#include <QSaveFile>
#include <QStandardPaths>

#include "quihelper.h"
#include "videodriver.h"

bool QUIHelper::findVideoDriver(QString &name)
{
    return varnel::findVideoDriverIn(QStringLiteral("/sys"), name);
}

namespace {

// A value of a desktop entry: backslash, newline, tab and carriage return are
// written as escapes.
QString escapeValue(const QString &value)
{
    QString text;
    for (QChar ch : value) {
        switch (ch.unicode()) {
        case '\\': text += QLatin1String("\\\\"); break;
        case '\n': text += QLatin1String("\\n"); break;
        case '\t': text += QLatin1String("\\t"); break;
        case '\r': text += QLatin1String("\\r"); break;
        default: text += ch; break;
        }
    }
    return text;
}

// One argument of an Exec key: always double-quoted; a double quote, a
// backquote, a dollar sign or a backslash inside gets a backslash before it,
// and % is doubled so it is no field code.
QString quoteExecArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (QChar ch : argument) {
        switch (ch.unicode()) {
        case '"':
        case '`':
        case '$':
        case '\\':
            quoted += QLatin1Char('\\');
            quoted += ch;
            break;
        case '%':
            quoted += QLatin1String("%%");
            break;
        default:
            quoted += ch;
            break;
        }
    }
    quoted += QLatin1Char('"');
    return quoted;
}

}  // namespace

void QUIHelper::runWithSystem(const QString &strName, const QString &strPath, bool autoRun)
{
    // The session's autostart folder stands in for the machine's start-up
    // list. Switching off keeps the entry and hides it.
    if (strName.isEmpty() || strName.contains(QLatin1Char('/'))) {
        return;
    }
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    if (!QDir().mkpath(dir)) {
        return;
    }

    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\n");
    entry += QStringLiteral("Name=") + escapeValue(strName) + QLatin1Char('\n');
    entry += QStringLiteral("Exec=") + escapeValue(quoteExecArgument(strPath)) + QLatin1Char('\n');
    if (!autoRun) {
        entry += QStringLiteral("Hidden=true\n");
    }

    QSaveFile file(dir + QLatin1Char('/') + strName + QStringLiteral(".desktop"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(entry.toUtf8());
        file.commit();
    }
}

void QUIHelper::setSystemDateTime(const QString &year, const QString &month, const QString &day,
                                  const QString &hour, const QString &min, const QString &sec)
{
    const QRegExp digits(QStringLiteral("[0-9]+"));
    for (const QString *text : {&year, &month, &day, &hour, &min, &sec}) {
        if (!digits.exactMatch(*text)) {
            return;
        }
    }
    // One "date" run with an argument vector: no shell reads these texts.
    const QString when = QStringLiteral("%1-%2-%3 %4:%5:%6").arg(year, month, day, hour, min, sec);
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer elapsed;
    elapsed.start();
    process.start(QStringLiteral("date"), {QStringLiteral("-s"), when});
    if (!process.waitForStarted(30000)) {
        return;
    }
    if (!process.waitForFinished(static_cast<int>(qMax<qint64>(0, 30000 - elapsed.elapsed())))) {
        process.kill();
        process.waitForFinished(1000);
    }
}
