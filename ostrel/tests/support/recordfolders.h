#ifndef RECORDFOLDERS_H
#define RECORDFOLDERS_H

// Record and snapshot folders of a test's own, and the files found below a
// folder: shared by the live and the playback cells' tests.

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "app/appdata.h"

namespace ostrel_test {

// Record and snapshot folders two levels inside a folder that holds nothing
// else (so a name that climbs out would show there), and the interval and
// tip position the test wants, set in the stored configuration.
struct RecordFolders {
    explicit RecordFolders(int saveInterval = 15, int hintPosition = 1)
        : records(base.filePath(QStringLiteral("deep/records"))), snapshots(base.filePath(QStringLiteral("deep/snapshots")))
    {
        QDir().mkpath(records);
        QDir().mkpath(snapshots);
        SystemConfig config = AppData::systemConfig();
        config.path.RecordPath = records;
        config.path.SnapshotPath = snapshots;
        config.time.SaveInterval = saveInterval;
        config.stateHint.HintPosition = hintPosition;
        AppData::setSystemConfig(config);
    }
    QTemporaryDir base;
    QString records;
    QString snapshots;
};

// Every file below `root`, as paths relative to it, sorted.
inline QStringList filesBelow(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        out << base.relativeFilePath(it.next());
    }
    out.sort();
    return out;
}

}  // namespace ostrel_test

#endif  // RECORDFOLDERS_H
