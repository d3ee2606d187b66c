// The panel's construction, its connections, layouts and pages, and the
// passes that choose each cell's stream.

#include "frmvideopanel.h"

#include <QGridLayout>
#include <QTimer>

#include "app/appdata.h"
#include "app/appevent.h"
#include "db/userdbv2.h"
#include "frmvdpn_log.h"
#include "frmvideopaneltool.h"
#include "ipc/ipcevent.h"
#include "ui_frmvideopanel.h"
#include "videobox.h"

namespace {

constexpr int kCheckIntervalMs = 1000;
constexpr int kAlarmPopupIntervalMs = 5000;
constexpr int kStreamPassDelayMs = 50;
constexpr int kDragIconSize = 20;

const auto kUnique = Qt::UniqueConnection;

}  // namespace

FrmVideoPanel::FrmVideoPanel(QWidget *parent) : QWidget(parent), ui(new Ui::FrmVideoPanelClass)
{
    ui->setupUi(this);
    checkStatusTimer = new QTimer(this);
    patrolTimer = new QTimer(this);
    alarmPopupTimer = new QTimer(this);
    initForm();
    initWidget();
    initSignalSlots();
}

FrmVideoPanel::~FrmVideoPanel()
{
    checkStatusTimer->stop();
    patrolTimer->stop();
    delete ui;
}

void FrmVideoPanel::initForm()
{
    dragPixmap = QPixmap(QStringLiteral(":/primary/ipc.svg"))
                     .scaled(kDragIconSize, kDragIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    setProperty("form", QStringLiteral("context"));
}

void FrmVideoPanel::initWidget()
{
    for (int i = 0; i < kCells; ++i) {
        auto *wgt = new FrmVideoWidget(ui->widget);
        wgt->setObjectName(QStringLiteral("ch%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        wgt->installEventFilter(this);
        wgt->hide();
        connect(wgt, &FrmVideoWidget::sig_fileDrag, this, &FrmVideoPanel::slot_fileDrag);
        videoWidgets.append(wgt);
    }

    ui->gridLayout->setSpacing(1);
    videoBox = new VideoBox(this);
    videoBox->setVideoType(AppData::backupRecovery().globalVideo.VideoType);
    videoBox->setLayout(ui->gridLayout);
    refreshVideoBox();
    updateWidgetsStreamType();

    panelToolBar = new FrmVideoPanelTool;
    panelToolBar->setFixedHeight(AppData::PanelToolBarHeight);
    ui->verticalLayout_2->addWidget(panelToolBar);
}

void FrmVideoPanel::initSignalSlots()
{
    AppEvent *app = AppEvent::Instance();
    IPCEvent *ipc = IPCEvent::Instance();
    connect(app, &AppEvent::sig_changeVideoPanelClicked, this, &FrmVideoPanel::onChangeVideoPanelClicked, kUnique);
    connect(app, &AppEvent::sig_changeVideoPanel, this, &FrmVideoPanel::onChangeVideoPanel, kUnique);
    connect(app, &AppEvent::sig_videoFullScreen, this, &FrmVideoPanel::slot_videoFullScreen);
    connect(app, &AppEvent::sig_focusDeviceWidget, this, &FrmVideoPanel::slot_focusDeviceWidget, kUnique);
    connect(ipc, &IPCEvent::sig_deviceProtocolChanged, this, &FrmVideoPanel::slot_deviceProtocolChanged);
    connect(ipc, &IPCEvent::sig_deviceReconnect, this, &FrmVideoPanel::slot_deviceReconnect);
    connect(ipc, &IPCEvent::sig_startPreviewDevice, this, &FrmVideoPanel::onStartPreviewDevice, kUnique);
    connect(ipc, &IPCEvent::sig_stopPreviewDevice, this, &FrmVideoPanel::onStopPreviewDevice, kUnique);
    connect(ipc, &IPCEvent::sig_removeDevice, this, [this](QString sn) { onStopPreviewDevice(sn, true, true); });
    connect(ipc, &IPCEvent::sig_startPatrol, this, &FrmVideoPanel::onStartPatrol, kUnique);
    connect(ipc, &IPCEvent::sig_stopPatrol, this, &FrmVideoPanel::onStopPatrol, kUnique);
    connect(ipc, &IPCEvent::sig_addDevice, this, &FrmVideoPanel::onAddDevice, kUnique);
    // Each removal first leaves its cell (above), then the patrol list and
    // then the alarm counts, in connection order.
    connect(ipc, &IPCEvent::sig_removeDevice, this, &FrmVideoPanel::onRemoveDevice, kUnique);
    connect(ipc, &IPCEvent::sig_switchDevGroup, this, &FrmVideoPanel::onSwitchDevGroup, kUnique);
    connect(ipc, &IPCEvent::sig_renameGroup, this, &FrmVideoPanel::onRenameGroup, kUnique);
    connect(app, &AppEvent::sig_videoPagePrev, this, &FrmVideoPanel::onVideoPagePrev, kUnique);
    connect(app, &AppEvent::sig_videoPageNext, this, &FrmVideoPanel::onVideoPageNext, kUnique);
    connect(app, &AppEvent::sig_notifyAlarmPopup, this, &FrmVideoPanel::onNotifyAlarmPopup, kUnique);
    connect(ipc, &IPCEvent::sig_deviceAlarm, this, &FrmVideoPanel::onDeviceAlarm, kUnique);
    connect(ipc, &IPCEvent::sig_removeDevice, this, &FrmVideoPanel::onAlarmPopupRemoved, kUnique);
    connect(ipc, &IPCEvent::sig_stopPreviewDevice, this, &FrmVideoPanel::onAlarmPopupRemoved, kUnique);
    connect(ipc, &IPCEvent::sig_startRecord, this, &FrmVideoPanel::onStartRecord, kUnique);
    connect(ipc, &IPCEvent::sig_stopRecord, this, &FrmVideoPanel::onStopRecord, kUnique);
    connect(app, &AppEvent::sig_showMinimaxed, this, &FrmVideoPanel::slot_showMinimaxed, kUnique);

    connect(patrolTimer, &QTimer::timeout, this, &FrmVideoPanel::slot_handlePatrolTimeout, kUnique);
    connect(alarmPopupTimer, &QTimer::timeout, this, &FrmVideoPanel::onAlarmPopupTimeout);
    connect(checkStatusTimer, &QTimer::timeout, this, &FrmVideoPanel::slot_checkWidgetConnectStatusTimeout);
    checkStatusTimer->setInterval(kCheckIntervalMs);
    checkStatusTimer->start();
    alarmPopupTimer->setInterval(kAlarmPopupIntervalMs);
}

// ---- layouts and pages ----

bool FrmVideoPanel::isLayoutCount(int count)
{
    switch (count) {
    case 1: case 4: case 6: case 8: case 9: case 10: case 13: case 16: case 25: case 36: case 49: case 64:
        return true;
    default:
        return false;
    }
}

int FrmVideoPanel::pageCount(int count)
{
    return count > 0 ? (kPositions + count - 1) / count : 1;
}

void FrmVideoPanel::onChangeVideoPanelClicked(QString videoType, int type, int index)
{
    if (!isLayoutCount(type)) {
        frmvdpn::warn(QStringLiteral("layout of %1 windows refused").arg(type));
        return;
    }
    AppData::LayoutCount = type;
    AppData::LayoutFirst = 1;
    AppData::CurrentPage = 1;
    BackupRecovery backup = AppData::backupRecovery();
    backup.globalVideo.VideoType = videoType;
    AppData::setBackupRecovery(backup);
    emit AppEvent::Instance()->sig_updatePageNumber(1, pageCount(type));
    emit AppEvent::Instance()->sig_changeVideoPanel(type, index);
}

void FrmVideoPanel::onChangeVideoPanel(int type, int index)
{
    isMaximized = false;
    videoBox->show_video(type, index);
    const BackupRecovery backup = AppData::backupRecovery();
    videoBox->setVideoType(backup.globalVideo.VideoType);
    UserDBV2::Instance()->updateBackupRecovery(backup);
    QTimer::singleShot(kStreamPassDelayMs, this, [this] { updateWidgetsStreamType(); });
    doStopAlarmPopupTimer();
}

void FrmVideoPanel::showCurrentPage()
{
    emit AppEvent::Instance()->sig_changeVideoPanel(AppData::LayoutCount, qMax(AppData::CurrentPage - 1, 0));
}

void FrmVideoPanel::onVideoPageNext()
{
    const int count = AppData::LayoutCount;
    if (!isLayoutCount(count)) {
        return;
    }
    const int pages = pageCount(count);
    const int c = AppData::CurrentPage + count;
    AppData::CurrentPage = (c + count - 1) / count > pages ? 1 : c;
    emit AppEvent::Instance()->sig_updatePageNumber((AppData::CurrentPage + count - 1) / count, pages);
    showCurrentPage();
}

void FrmVideoPanel::onVideoPagePrev()
{
    const int count = AppData::LayoutCount;
    if (!isLayoutCount(count)) {
        return;
    }
    const int pages = pageCount(count);
    const int c = AppData::CurrentPage - count;
    AppData::CurrentPage = c <= 0 ? count * (pages - 1) + 1 : c;
    emit AppEvent::Instance()->sig_updatePageNumber((AppData::CurrentPage + count - 1) / count, pages);
    showCurrentPage();
}

void FrmVideoPanel::refreshVideoBox()
{
    isMaximized = false;
    videoBox->setVideoType(AppData::backupRecovery().globalVideo.VideoType);
    QWidgetList widgets;
    for (FrmVideoWidget *wgt : videoWidgets) {
        widgets.append(wgt);
    }
    videoBox->setWidgets(widgets);
    videoBox->show_video_all();
}

void FrmVideoPanel::moveVideoWidgetToEnd(FrmVideoWidget *wgt)
{
    const int from = videoWidgets.indexOf(wgt);
    if (from < 0) {
        return;
    }
    videoWidgets.move(from, videoWidgets.size() - 1);
    for (int i = from; i < kPositions; ++i) {
        videoWidgets.at(i)->setObjectName(QStringLiteral("ch%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    }
}

void FrmVideoPanel::slot_videoFullScreen(bool full)
{
    panelToolBar->setVisible(!full);
}

void FrmVideoPanel::slot_showMinimaxed()
{
    updateWidgetsPreview(false);
}

// ---- streams ----

int FrmVideoPanel::positionOf(const FrmVideoWidget *wgt) const
{
    return videoWidgets.indexOf(const_cast<FrmVideoWidget *>(wgt));
}

WyvStreamType FrmVideoPanel::streamOf(int position)
{
    return videoBox->isMainWidget(position) ? WYV_STREAM_MAIN : WYV_STREAM_SUB;
}

void FrmVideoPanel::updateWidgetsStreamType()
{
    for (int i = 0; i < kPositions; ++i) {
        FrmVideoWidget *wgt = videoWidgets.at(i);
        const bool visible = wgt->isVisible();
        wgt->switchStream(streamOf(i), visible);
        wgt->setPreviewVisible(visible);
    }
}

void FrmVideoPanel::updateWidgetStreamType(FrmVideoWidget *wgt)
{
    const int position = positionOf(wgt);
    if (position < 0) {
        return;
    }
    const bool visible = wgt->isVisible();
    wgt->switchStream(streamOf(position), visible);
    wgt->setPreviewVisible(visible);
}

void FrmVideoPanel::updateWidgetsPreview(bool visible, FrmVideoWidget *keep)
{
    for (int i = 0; i < kPositions; ++i) {
        FrmVideoWidget *wgt = videoWidgets.at(i);
        if (wgt == keep) {
            continue;
        }
        const WyvStreamType stream = streamOf(i);
        const bool shown = visible && wgt->isVisible();
        if (wgt->getStreamType() == stream) {
            wgt->setPreviewVisible(shown);
        } else {
            wgt->switchStream(stream, shown);
        }
    }
}

void FrmVideoPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    selectFirstIdle();
    updateWidgetsPreview(true);
    setAttribute(Qt::WA_Mapped);
}

void FrmVideoPanel::refreshPreviewVisible(bool visible)
{
    selectFirstIdle();
    updateWidgetsPreview(visible);
}

void FrmVideoPanel::closeAllVideo()
{
    for (FrmVideoWidget *wgt : videoWidgets) {
        wgt->stop();
        wgt->unbind();
    }
}
