#ifndef RECORDSCHEDULETHREAD_H
#define RECORDSCHEDULETHREAD_H

// The scheduled recording worker: a QObject on a thread of its own that
// wakes on a timer, decides whether the weekly schedule is in force, keeps
// the record disk in room by the when-full policy, and switches the
// scheduled recording slot of the devices' live threads on and off. It
// reports through IPCEvent (sig_updateRecordState, sig_recordScheduleStopped).
//
// Threads: every slot runs on the worker's thread (IPCEvent connections and
// the owner's invocations are queued); startThread, quitThread,
// startSchedule and stopSchedule are for the owner's thread. The shared
// record is read as one copy per tick from AppData, and the two fields the
// worker writes go through AppData's field setters, so a write here never
// undoes an edit made on another thread; saves run here, on the worker's
// own database connection.

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <memory>

#include "db/configrecords.h"

class WyvNetDevice;
class RecordFileList;

class RecordScheduleThread : public QObject
{
    Q_OBJECT

public:
    enum SavePolicy {
        STOP_RECORD_WHEN_FULL = 0,
        OVERRIDE_RECORD_WHEN_FULL = 1,
    };

    explicit RecordScheduleThread(QObject *parent = nullptr);
    ~RecordScheduleThread() override;

    bool startThread(int interval);
    void quitThread();
    void startSchedule();
    void stopSchedule();

    // The worker thread's start and end (workerthread.h).
    void onStarted();
    void onFinished();

public slots:
    void initSignalSlots();
    void onStartSchedule();
    void onStopSchedule();
    void onAbortSchedule();
    void onTimerTimeout();
    void onRemoveDevice(QString serialNumber);
    void onAddToRecordSchedule(QStringList serialnumbers);
    void onDeleteFromRecordSchedule(QStringList serialnumbers);

private:
    template <int Policy>
    void handleRecording(RecordSchedule &schedule);
    bool getAvalibleDisk(const RecordSchedule &schedule, const QString &cur, quint32 minimum, QString &result);
    void startRecords(const QString &disk, const RecordSchedule &schedule);
    void stopRecord(const QSharedPointer<WyvNetDevice> &device, int streamIndex);
    void stopRecords(const RecordSchedule &schedule);
    void removeIllegalDirFiles(const RecordSchedule &schedule);
    bool removeOneEarliestRecordFile(const RecordSchedule &schedule);
    void removeEmptyDir(const RecordSchedule &schedule);
    RecordFileList &getRecordFiles(const RecordSchedule &schedule);

    // The disk of this tick (CurDisk, else the first enabled valid one); false
    // after ending the schedule when there is none.
    bool currentDisk(const RecordSchedule &schedule, QString *disk);
    void saveCurDisk(RecordSchedule &schedule, const QString &disk);
    // Stops the tick timer before the signal, so one decision gives one signal.
    void scheduleCannotGoOn(const QString &why);

    QThread thread_;
    int interval_ = 1000;
    QSharedPointer<QTimer> timer_;
    QStringList devices_;
    std::unique_ptr<RecordFileList> tickFiles_;  // built at most once per tick
};

#endif  // RECORDSCHEDULETHREAD_H
