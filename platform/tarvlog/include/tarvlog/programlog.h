#pragma once
// The log file of a desktop program of the system: rolled over daily with
// seven files kept, Info and above; uncategorised lines are the bare
// message, categorised ones carry time, level, category and source line.
// Registered for each category given and as the default appender; the
// logger owns it.

#include <QString>
#include <QStringList>

class RollingFileAppender;

RollingFileAppender* openProgramLog(const QString& file, const QStringList& categories);
