#ifndef RECORDWORKER_TESTING_H
#define RECORDWORKER_TESTING_H

// What the recording worker's tests share: a worker driven tick by tick on
// the test thread with the media clock set, the shared record it reads, the
// hub signals it emits, and record trees made of real files.

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>

#include <memory>

#include "app/appdata.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "core_videobase/meltraclock.h"
#include "ui/frmrecordschedule/recordschedulethread.h"
#include "ipc/ipcevent.h"
#include "support/capturedlog.h"
#include "testgui/helpertest.h"

namespace recordtest {

// The moment every tick sees unless a test moves it.
inline QDateTime &clockNow()
{
    static QDateTime now(QDate(2026, 12, 28), QTime(12, 0));  // a Monday
    return now;
}

inline RecordTimeConfig allDay()
{
    RecordTimeConfig time;
    for (QList<RecordTimeSpan> *day : {&time.Monday, &time.Tuesday, &time.Wednesday, &time.Thursday, &time.Friday,
                                       &time.Saturday, &time.Sunday}) {
        day->append(RecordTimeSpan{0, 1440});
    }
    return time;
}

inline bool writeFile(const QString &path, qint64 bytes)
{
    if (!QDir().mkpath(QFileInfo(path).path())) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray block(1048576, 'r');
    for (qint64 left = bytes; left > 0; left -= block.size()) {
        const qint64 part = std::min<qint64>(left, block.size());
        if (file.write(block.constData(), part) != part) {
            return false;
        }
    }
    return file.flush();
}

// Every file below the folder, at any depth.
inline QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    return files;
}

struct Rig {
    Rig()
    {
        helpertest::ensureApp();
        DevLiveThrSetManager::Instance()->start();
        MeltraClock::setSource([] { return clockNow(); });
        capturedLog()->clear();
        worker = std::make_unique<RecordScheduleThread>();
    }
    ~Rig()
    {
        worker.reset();
        MeltraClock::setSource(nullptr);
    }

    void use(int policy, const QStringList &disks, const QString &current)
    {
        RecordSchedule schedule;
        schedule.diskConfig.SavePolicyWhenFull = policy;
        schedule.diskConfig.CurDisk = current;
        for (const QString &disk : disks) {
            schedule.diskConfig.Disks[disk] = true;
        }
        schedule.timeConfig = allDay();
        AppData::setRecordSchedule(schedule);
    }

    QString curDisk() const { return AppData::recordSchedule().diskConfig.CurDisk; }
    int logged(const QString &text) const { return capturedLog()->count(text); }

    std::unique_ptr<RecordScheduleThread> worker;
    QSignalSpy stopped{IPCEvent::Instance(), &IPCEvent::sig_recordScheduleStopped};
    QSignalSpy states{IPCEvent::Instance(), &IPCEvent::sig_updateRecordState};
};

}  // namespace recordtest

#endif  // RECORDWORKER_TESTING_H
