#ifndef FRMVOD_H
#define FRMVOD_H

// The playback page: its own device tree (kept in step through the worker
// hub), a date box whose calendar marks the days of a month that hold
// recordings, the 24-hour timeline of the chosen day, one playback cell and
// its tool bar, and the download panel over the whole page. Requests leave
// as command-pool emissions and answers come back as hub signals; an answer
// counts only when its id is the latest of its kind and it is for the
// checked device. GUI thread only.

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <memory>

#include "core_base/devicerecords.h"

class FrmVodDownload;
class FrmVodVideo;
class QDate;
class QTimer;
class QToolButton;
class QTreeWidgetItem;
class WyvCalendarWidget;
struct FrmVodForm;

class FrmVod : public QWidget
{
    Q_OBJECT

public:
    // How long the date box waits for a day answer: the worker's 5000 ms
    // query and a margin.
    static constexpr int DayAnswerWaitMs = 7000;

    explicit FrmVod(QWidget *parent = nullptr);
    ~FrmVod() override;

    void stopAll();

public slots:
    void initForm();
    void initTimerRuler();
    void initWidgets();
    void initSignalSlots();
    void on_btnVodFullscreen_clicked();
    void on_btnVodPavedDisplay_clicked();
    void on_btnVodCustomDisplay_clicked();
    void on_btnVodDownload_clicked();
    void on_btnVodPlay_clicked();
    void on_btnVodPause_clicked();
    void on_btnVodResume_clicked();
    void on_btnVodStop_clicked();
    void on_btnVodSnapshot_clicked();
    void on_btnVodStartRecord_clicked();
    void on_btnVodStopRecord_clicked();
    void on_btnVodVolume_clicked();
    void on_btnVodVolumeMuted_clicked();
    void on_horSliderVolume_valueChanged(int value);
    void on_lineEditSrch_textChanged(QString text);
    void on_comboBoxRate_currentIndexChanged(int index);
    void on_tbtnStretch_clicked();
    void onAddGroup(QString name);
    void onDeleteGroup(QString name);
    void onRenameGroup(QString oldName, QString newName);
    void onAddDeviceListTree(QString group, QString serialNumber);
    void onDeleteDeviceListTree(QString serialNumber);
    void onDeviceStatusChaned(QString serialNumber);
    void onDeviceNameChaned(QString sn, QString devName);
    void onSwitchDevGroup(QString oldGroup, QString newGroup, QString sn);
    void onTreeItemChanged(QTreeWidgetItem *item, int column);
    void onBtnClearSearch();
    void onVodQueryMonth(QString sn, uint queryId, int year, int month, int days);
    void onVodQueryDay(QString sn, uint queryId, QVariant fragments);
    void onCalendarCurrentPageChanged(int year, int month);
    void onCalendarClicked();
    void onRulerCursorValueChanged(double value);
    void onDrawRulerCursor(qlonglong pos);
    void onDrawTimeRuler(qlonglong beginTime, qlonglong endTime);
    void onClearTimeRuler();
    void onUpdateTimeRuler();
    void onVodVideoFullScreen(bool full);
    void onReceivePlayStart(int time);
    void onReceivePlayFinsh();
    void onConnExceedMax();
    void onOtherError();

protected:
    // The rows of the control-state table.
    enum class Controls { PageStart, PlayStarted, Paused, Resumed, Stopped, Ended, ClipStarted, ClipStopped };

    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Tree (frmvod_tree.cpp).
    bool getCheckedDevice(QString *sn) const;
    QTreeWidgetItem *getTreeGroupItem(const QString &name);
    QTreeWidgetItem *topItem() const;
    QTreeWidgetItem *findDeviceItem(const QString &sn, QTreeWidgetItem **group = nullptr) const;
    QList<QTreeWidgetItem *> deviceItems() const;
    void setStatusIcon(QTreeWidgetItem *item, const QString &sn);
    QTreeWidgetItem *addDeviceItem(QTreeWidgetItem *group, const QString &alias, const QString &sn);
    // The tool bar buttons' icons (frmvod.cpp).
    void setToolIcons();
    // Calendar and month (frmvod.cpp).
    bool dateBoxPressed();
    void queryMonth(const QString &sn, int year, int month);
    void resetVod();
    // Day, timeline and controls (frmvod_day.cpp, frmvod_controls.cpp).
    void queryDay(const QDate &date);
    void releaseDateBox();
    void applyControls(Controls row);
    void resetControls();
    void endPlayback(const QString &tip);
    void seekTo(double secondOfDay);
    void tip(const QString &text);

    std::unique_ptr<FrmVodForm> ui;
    bool playing = false;
    std::atomic<qint32> queryCounter{0};
    quint32 monthQueryId = 0;
    quint32 dayQueryId = 0;
    bool pendingSeek = false;
    QString currentSn;
    WyvCalendarWidget *calendar = nullptr;
    FrmVodVideo *vodVideo = nullptr;
    FrmVodDownload *vodDownload = nullptr;
    QToolButton *btnClearSearch = nullptr;
    QList<VodFragment> fragments;
    double lastBarEnd = 0;
    QTimer *dayAnswerTimer = nullptr;
};

#endif  // FRMVOD_H
