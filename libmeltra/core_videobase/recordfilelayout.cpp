#include "core_videobase/recordfilelayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include "core_videobase/meltraclock.h"
#include "helper/quihelper.h"
#include "meltralog.h"

namespace RecordFileLayout {

namespace {

const QString dayFormat = QStringLiteral("yyyy-MM-dd");
const QString stampFormat = QStringLiteral("yyyyMMddTHHmmss");
constexpr qint64 msecsPerDay = 86400000;
constexpr qint64 julianDayOfEpoch = 2440588;  // 1970-01-01

// UTC date and time of day of a frame stamp. Split by hand so that every
// 64-bit value maps to a date without overflow.
struct StampFields {
    QDate date;
    QTime time;
};

StampFields fieldsOf(qint64 msecs) {
    qint64 days = msecs / msecsPerDay;
    qint64 rest = msecs % msecsPerDay;
    if (rest < 0) {
        rest += msecsPerDay;
        --days;
    }
    return {QDate::fromJulianDay(julianDayOfEpoch + days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest))};
}

QString dateText(const QDate& date) { return date.toString(QStringLiteral("yyyyMMdd")); }
QString timeText(const QTime& time) { return time.toString(QStringLiteral("HHmmss")); }

QString recordName(const QString& savePath, const QString& kindFolder) {
    const QDateTime now = MeltraClock::now();
    return QStringLiteral("%1/%2/%3/%4.mp4").arg(savePath, dayFolder(now), kindFolder, timeStamp(now));
}

QString snapName(const QString& path, const QString& kindFolder, int channel) {
    // An empty path would put the folder at the top of the file system.
    const QString base = path.isEmpty() ? QUIHelper::appPath() + QLatin1Char('/') + defaultSnapPath() : path;
    const QDateTime now = MeltraClock::now();
    return QStringLiteral("%1/%2/%3/%4_%5.jpg")
        .arg(base, dayFolder(now), kindFolder, timeStamp(now), QString::number(channel));
}

void reportMissing(const QString& fileName, const RenameReport& report) {
    switch (report.missing) {
    case MissingFileReport::NotExistWarning:
        MELTRA_WARNING(report.tag) << QStringLiteral("%1 not exist").arg(fileName);
        break;
    case MissingFileReport::IsNotExistsError:
        MELTRA_ERROR(report.tag) << QStringLiteral("%1 is not exists").arg(fileName);
        break;
    case MissingFileReport::IsNotExistsCritical:
        qCritical().noquote() << QStringLiteral("%1 is not exists").arg(fileName);
        break;
    }
}

}  // namespace

QString dayFolder(const QDateTime& time) { return time.toString(dayFormat); }

QString timeStamp(const QDateTime& time) { return time.toString(stampFormat); }

QString streamStamp(qint64 msecs) {
    const StampFields f = fieldsOf(msecs);
    return dateText(f.date) + QLatin1Char('T') + timeText(f.time);
}

QString liveRecordName(const QString& savePath) { return recordName(savePath, QStringLiteral("live")); }

QString vodRecordName(const QString& savePath) { return recordName(savePath, QStringLiteral("tfcard_vod")); }

QString finalRecordName(const QString& fileName, int channel) {
    const QFileInfo info(fileName);
    return QStringLiteral("%1/%2_%3_%4.mp4")
        .arg(info.absolutePath(), info.completeBaseName(), timeStamp(MeltraClock::now()), QString::number(channel));
}

QString downloadFolder(const QString& savePath) {
    return QStringLiteral("%1/%2/tfcard_download").arg(savePath, dayFolder(MeltraClock::now()));
}

QString downloadFileName(const QString& folder, qint64 startStamp) {
    return QStringLiteral("%1/%2.mp4").arg(folder, streamStamp(startStamp));
}

QString downloadFinalName(const QString& folder, qint64 startStamp, qint64 endStamp, unsigned channel) {
    return QStringLiteral("%1/%2_%3_%4.mp4")
        .arg(folder, streamStamp(startStamp), streamStamp(endStamp), QString::number(channel));
}

QString defaultSnapPath() { return QStringLiteral("snap"); }

QString liveSnapName(const QString& path, int channel) { return snapName(path, QStringLiteral("live"), channel); }

QString vodSnapName(const QString& path, int channel) { return snapName(path, QStringLiteral("tfcard"), channel); }

void makeFolderOf(const QString& fileName) {
    QString folder = QFileInfo(fileName).path();
    if (folder.startsWith(QLatin1String("./"))) folder = QUIHelper::appPath() + folder.mid(1);
    QDir dir(folder);
    if (!dir.exists()) dir.mkpath(folder);
}

bool renameToFinal(const QString& fileName, int channel, const RenameReport& report) {
    if (!QFile::exists(fileName)) {
        reportMissing(fileName, report);
        return false;
    }
    const QString finalName = finalRecordName(fileName, channel);
    QFile file(fileName);
    if (file.rename(finalName)) return true;
    if (report.reportRenameError)
        MELTRA_ERROR(report.tag) << QStringLiteral("%1 --> rename err %2").arg(finalName, file.errorString());
    return false;
}

bool replaceWithFinal(const QString& fileName, const QString& finalName) {
    // The old file goes only when there is one to take its place.
    if (!QFile::exists(fileName)) return false;
    if (QFile::exists(finalName)) QFile::remove(finalName);
    return QFile::rename(fileName, finalName);
}

}  // namespace RecordFileLayout
