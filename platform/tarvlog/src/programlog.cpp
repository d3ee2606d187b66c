/*
 * Builds a daily rolling file appender, sets its limit, level and formats, and hands it to the
 * process-wide logger.
 */
#include "tarvlog/programlog.h"

#include "tarvlog/logger.h"
#include "tarvlog/rollingfileappender.h"

namespace {

const int kLogFilesLimit = 7;

}  // namespace

RollingFileAppender* openProgramLog(const QString& file, const QStringList& categories) {
    auto* appender = new RollingFileAppender(RollingFileAppender::DailyRollover, file);
    appender->setLogFilesLimit(kLogFilesLimit);
    appender->setDetailsLevel(Logger::Info);
    appender->setFormat(QStringLiteral("%{message}\n"));
    appender->setCategoryFormat(
        QStringLiteral("[%{time}{yyyy-MM-dd HH:mm:ss.zzz}] [%{type:-5}][%{category:-6}] (%{line:-4}) %{message}\n"));
    // Registered after all settings are made, because other threads may write through it from the
    // first registration on.
    for (const QString& category : categories) {
        cuteLoggerInstance()->registerCategoryAppender(category, appender);
    }
    cuteLoggerInstance()->registerAppender(appender);
    return appender;
}
