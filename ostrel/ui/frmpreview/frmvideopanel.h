#ifndef FRMVIDEOPANEL_H
#define FRMVIDEOPANEL_H

// The live grid: 128 live cells laid out by VideoBox, the tool bar under
// them, device placement, paging, drag and drop between cells, enlarging one
// cell and the once-a-second connection check. Everything runs on the GUI
// thread; hub signals from workers arrive queued.

#include <QList>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/frmpreview/frmvideowidget.h"

class FrmVideoPanelTool;
class QTimer;
class VideoBox;

namespace Ui {
class FrmVideoPanelClass;
}

class FrmVideoPanel : public QWidget
{
    Q_OBJECT

public:
    explicit FrmVideoPanel(QWidget *parent = nullptr);
    ~FrmVideoPanel() override;

    // The cell whose bound device has this serial number, or null.
    FrmVideoWidget *getVideoWidget(const QString &sn) const;
    void exchangeVideoWidgets(FrmVideoWidget *w1, FrmVideoWidget *w2);
    // True when the device plays in the cell.
    bool openWidgetDevice(FrmVideoWidget *wgt, const QString &sn, WyvStreamType type);
    void closeAllVideo();
    void refreshPreviewVisible(bool visible);
    FrmVideoWidget *queryOccupiedAudioDeviceWidget() const;

public slots:
    void initForm();
    void initWidget();
    void initSignalSlots();
    void onChangeVideoPanelClicked(QString videoType, int type, int index);
    void onChangeVideoPanel(int type, int index);
    void slot_videoFullScreen(bool full);
    void slot_focusDeviceWidget(QString sn);
    void slot_deviceProtocolChanged(QString serialNumber);
    void slot_fileDrag(QString sn);
    void slot_handlePatrolTimeout();
    void slot_checkWidgetConnectStatusTimeout();
    void slot_deviceReconnect(QString sn);
    void onStartPreviewDevice(QString serialNumber, int selectWidgetMethod, int widgetId);
    void onStopPreviewDevice(QString serialNumber, bool removeCompletely = true, bool removePatrol = true);
    void onStartPatrol(QStringList devs);
    void onStopPatrol();
    void onAddDevice(QString group, QString sn);
    void onRemoveDevice(QString sn);
    void onSwitchDevGroup(QString oldGroup, QString newGroup, QString sn);
    void onRenameGroup(QString oldName, QString newName);
    void onVideoPagePrev();
    void onVideoPageNext();
    void onNotifyAlarmPopup(bool enable);
    void onDeviceAlarm(QString sn, int alarmType, int status);
    void onAlarmPopupTimeout();
    void onAlarmPopupRemoved(QString sn);
    void doStopAlarmPopupTimer();
    void onStartRecord(QString sn);
    void onStopRecord(QString sn);
    void slot_showMinimaxed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // Positions that layouts use, and the cells made for them.
    static constexpr int kPositions = 64;
    static constexpr int kCells = 2 * kPositions;

    static bool isLayoutCount(int count);
    static int pageCount(int count);
    int positionOf(const FrmVideoWidget *wgt) const;
    WyvStreamType streamOf(int position);
    FrmVideoWidget *firstIdleWidget() const;
    // currentWidget becomes the first idle cell, focused when there is one.
    void selectFirstIdle();
    void showCurrentPage();
    void refreshVideoBox();
    void moveVideoWidgetToEnd(FrmVideoWidget *wgt);
    void updateWidgetsStreamType();
    void updateWidgetStreamType(FrmVideoWidget *wgt);
    // `keep` (the enlarged cell) is left as it is.
    void updateWidgetsPreview(bool visible, FrmVideoWidget *keep = nullptr);
    void handleDoubleClick(FrmVideoWidget *wgt);
    // The cell alone over the grid on the main stream, every other cell
    // refreshed as if the page were shown.
    void enlargeWidget(FrmVideoWidget *wgt);
    // One patrol step: the page of `screen` windows from 1-based position
    // `index`; `next` becomes the next step's position.
    void handlePatrolTimeout(int screen, int index, int &next);
    // The device whose cell pops up next, or false when none has open alarms.
    bool chooseAlarmDevice(QString &sn) const;
    void endAlarmPopups();
    void checkWidget(FrmVideoWidget *wgt, int position);
    void resumeRecordLater(FrmVideoWidget *wgt);
    QString offlineText(const QString &sn, int status) const;
    void endDrag();

    Ui::FrmVideoPanelClass *ui;
    VideoBox *videoBox = nullptr;
    FrmVideoPanelTool *panelToolBar = nullptr;
    bool dropTargetFound = false;
    bool mousePressed = false;
    bool dragging = false;
    bool isPatrolling = false;
    FrmVideoWidget *currentWidget = nullptr;
    FrmVideoWidget *dropTargetWidget = nullptr;
    QList<FrmVideoWidget *> videoWidgets;
    QPixmap dragPixmap;
    bool isMaximized = false;
    QTimer *checkStatusTimer = nullptr;
    QTimer *patrolTimer = nullptr;
    QStringList patrolDevices;
    QString alarmSerialNumber;
    QTimer *alarmPopupTimer = nullptr;
    QMap<QString, int> alarmCounts;
    int patrolIndex = 1;
};

#endif  // FRMVIDEOPANEL_H
