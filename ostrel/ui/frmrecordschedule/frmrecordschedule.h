#ifndef FRMRECORDSCHEDULE_H
#define FRMRECORDSCHEDULE_H

// The record schedule page: which added devices record on schedule, the
// weekly recording times, the storage settings, and start and stop of
// scheduled recording. The page owns the recording worker and meets it and
// the record table only through IPCEvent and queued invocations.

#include <QSharedPointer>
#include <QStringList>
#include <QVector>
#include <QWidget>

class FrmAddRecordDev;
class FrmRecordConfig;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class RecordScheduleThread;
class RecordTableView;
class TimeSchedule;

class FrmRecordSchedule : public QWidget
{
    Q_OBJECT

public:
    explicit FrmRecordSchedule(QWidget *parent = nullptr);
    ~FrmRecordSchedule() override;

    void setEditable(bool editable);
    // For the main window's close: ends the worker's thread.
    void stopSchedule();

public slots:
    void initForm();
    void initWidgets();
    void initSignalSlots();
    void initOthers();
    void on_btnAddRecordDev_clicked();
    void on_btnDeleteRecordDev_clicked();
    void on_btnConfigSchedule_clicked();
    void on_btnStartRecord_clicked();
    void on_btnStopRecord_clicked();
    void on_btnSaveRecordTime_clicked();
    void onAddDevice(QString group, QString serialNumber);
    void onRemoveDevice(QString serialNumber);
    void onAddToRecordSchedule(QStringList serialnumbers);
    void onDeleteFromRecordSchedule(QStringList serialnumbers);
    void onRecordScheduleStarted();
    void onRecordScheduleStopped();
    void onUpdateTimerTimeout();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildWidgets();
    void onTablePressed();
    // The record table, the add table and the database flag in step.
    void moveDevices(const QStringList &serialnumbers, bool intoSchedule);
    void updateStartButton();

    QPushButton *btnAddRecordDev = nullptr;
    QPushButton *btnDeleteRecordDev = nullptr;
    QPushButton *btnConfigSchedule = nullptr;
    QPushButton *btnStartRecord = nullptr;
    QPushButton *btnStopRecord = nullptr;
    QLabel *labTips = nullptr;
    RecordTableView *tableView = nullptr;
    QLabel *labTitle = nullptr;
    QPushButton *btnSaveRecordTime = nullptr;
    QGroupBox *groupBoxTime = nullptr;

    QVector<TimeSchedule *> days;
    FrmAddRecordDev *addPanel = nullptr;
    FrmRecordConfig *storagePanel = nullptr;
    QSharedPointer<QTimer> refreshTimer;
    QSharedPointer<RecordScheduleThread> worker;
    bool tipArmed = true;
};

#endif  // FRMRECORDSCHEDULE_H
