#pragma once
// Every folder and file name the library writes: recordings of live streams
// and of played-back recordings, downloads from a camera's card, snapshots.
// The client lists, sorts and deletes recordings by these names, so every
// thread and widget takes its names from here and none writes a pattern of
// its own. Local times come from MeltraClock; download stamps come from the
// stream.
#include <QDateTime>
#include <QString>

#include "meltra_global.h"

namespace RecordFileLayout {

// "yyyy-MM-dd" and "yyyyMMddTHHmmss" of a local time.
MELTRA_EXPORT QString dayFolder(const QDateTime& time);
MELTRA_EXPORT QString timeStamp(const QDateTime& time);
// A frame stamp (ms since the epoch) as "yyyyMMddTHHmmss" of its UTC date and
// time fields, written as they are; any 64-bit value gives a text.
MELTRA_EXPORT QString streamStamp(qint64 msecs);

// Working names of a recording opened now: "<savePath>/<day>/live/<stamp>.mp4"
// and "<savePath>/<day>/tfcard_vod/<stamp>.mp4".
MELTRA_EXPORT QString liveRecordName(const QString& savePath);
MELTRA_EXPORT QString vodRecordName(const QString& savePath);
// Final name of a live or playback recording closed now:
// "<absolute folder>/<base name>_<end stamp>_<channel>.mp4".
MELTRA_EXPORT QString finalRecordName(const QString& fileName, int channel);

// Download folder of a download started now: "<savePath>/<day>/tfcard_download".
MELTRA_EXPORT QString downloadFolder(const QString& savePath);
// Working file of a download: "<folder>/<start stamp>.mp4".
MELTRA_EXPORT QString downloadFileName(const QString& folder, qint64 startStamp);
// Final name "<folder>/<start>_<end>_<channel>.mp4" from the stamps of the
// file's own first and last frames, each with its own date.
MELTRA_EXPORT QString downloadFinalName(const QString& folder, qint64 startStamp, qint64 endStamp, unsigned channel);

// The folder a snapshot requested with an empty path goes to, relative to
// the application folder (the widgets' class-wide default snapshot folder).
MELTRA_EXPORT QString defaultSnapPath();
// Snapshot names taken now: "<path>/<day>/live/<stamp>_<channel>.jpg" and
// "<path>/<day>/tfcard/<stamp>_<channel>.jpg". An empty path stands for
// defaultSnapPath() inside the application folder, not the file system's top.
MELTRA_EXPORT QString liveSnapName(const QString& path, int channel);
MELTRA_EXPORT QString vodSnapName(const QString& path, int channel);

// Creates the folder of a file name with all missing parents; a folder that
// begins with "./" lies inside the application folder. Failures are silent.
MELTRA_EXPORT void makeFolderOf(const QString& fileName);

// How a class reports a recording that is missing when it is to be renamed.
enum class MissingFileReport {
    NotExistWarning,      // "%1 not exist" (Warning)
    IsNotExistsError,     // "%1 is not exists" (Error)
    IsNotExistsCritical,  // "%1 is not exists" through qCritical, not the category
};

struct RenameReport {
    const char* tag;            // the class's source tag, "(dklvthr)"
    MissingFileReport missing;
    bool reportRenameError;     // "%1 --> rename err %2" (Error) when the rename fails
};

// Gives a closed live or playback recording its final name; true when renamed.
// The caller's stored name is left as it is.
MELTRA_EXPORT bool renameToFinal(const QString& fileName, int channel, const RenameReport& report);
// Closing step of a download file: when the file exists, a file of the final
// name is removed and the file moves there. Silent; true when moved.
MELTRA_EXPORT bool replaceWithFinal(const QString& fileName, const QString& finalName);

}  // namespace RecordFileLayout
