// The cell's context menu: its 13 actions, their preparation before the
// menu shows, and the handlers with their preconditions.

#include "frmvideowidget.h"

#include <QActionGroup>
#include <QCursor>
#include <QDesktopServices>
#include <QMetaObject>
#include <QRegularExpression>
#include <QUrl>
#include <QVariant>

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "core_live/livevideowidget.h"
#include "frmvdwgt_log.h"
#include "helper/quihelper.h"
#include "ipc/daemoncommand.h"
#include "ipc/diskspacemonitor.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "ipc/setupcommand.h"
#include "utils/devicefolder.h"

namespace {

bool patrolActive()
{
    return AppData::patrolPara().State != 0;
}

// The device's page only on a dotted-quad IPv4 host with a port in range,
// so that a device-chosen address cannot send the browser elsewhere.
QUrl checkedWebUrl(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^http://(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3}):(\\d{1,5})/view/login\\.html$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) {
        return QUrl();
    }
    for (int i = 1; i <= 4; ++i) {
        if (m.captured(i).toInt() > 255) {
            return QUrl();
        }
    }
    const int port = m.captured(5).toInt();
    if (port < 1 || port > 65535) {
        return QUrl();
    }
    return QUrl(text, QUrl::StrictMode);
}

}  // namespace

void FrmVideoWidget::initMenu()
{
    menu = new QMenu(this);
    streamTypeMenu = menu->addMenu(tr("Stream Type"));
    displayModeMenu = menu->addMenu(tr("Display Mode"));

    const QStringList texts = {tr("Main Stream"),     tr("Extra Stream"),         tr("Custom Display"),
                               tr("Paved Display"),   tr("Stop Preview"),         tr("Stop All Preview"),
                               tr("Disable Digital Zoom"), tr("Start Record"),    tr("Snapshot"),
                               tr("Turn On Intercom"), tr("Turn On Voice"),       tr("Synchronization Time"),
                               tr("Remote Configure")};
    actions.clear();
    for (int id = 0; id < ACT_COUNT; ++id) {
        auto *action = new QAction(texts.at(id), this);
        connect(action, &QAction::triggered, this, [this, id] { handleMenuAction(id); });
        actions.append(action);
    }
    auto *streamGroup = new QActionGroup(this);
    auto *displayGroup = new QActionGroup(this);
    for (int id : {ACT_MAIN_STREAM, ACT_SUB_STREAM}) {
        actions.at(id)->setCheckable(true);
        streamGroup->addAction(actions.at(id));
        streamTypeMenu->addAction(actions.at(id));
    }
    for (int id : {ACT_CUSTOM_DISPLAY, ACT_PAVED_DISPLAY}) {
        actions.at(id)->setCheckable(true);
        displayGroup->addAction(actions.at(id));
        displayModeMenu->addAction(actions.at(id));
    }
    for (int id = ACT_PREVIEW; id < ACT_COUNT; ++id) {
        menu->addAction(actions.at(id));
    }
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &FrmVideoWidget::onMenuRequested);
}

void FrmVideoWidget::prepareMenu()
{
    actions.at(streamType == WYV_STREAM_SUB ? ACT_SUB_STREAM : ACT_MAIN_STREAM)->setChecked(true);
    const bool custom = !channelViews.isEmpty() && channelViews.at(0)->getScaleMode() == 1;
    actions.at(custom ? ACT_CUSTOM_DISPLAY : ACT_PAVED_DISPLAY)->setChecked(true);
    actions.at(ACT_DIGITAL_ZOOM)->setText(isDigitalZoom() ? tr("Disable Digital Zoom") : tr("Enable Digital Zoom"));

    const int flags = IPCHelper::getDeviceFlags(device->serialNumber());
    actions.at(ACT_PREVIEW)->setText(tr("Stop Preview"));
    actions.at(ACT_TALK)->setText((flags & DEV_FLAG_TALK) ? tr("Turn Off Intercom") : tr("Turn On Intercom"));
    actions.at(ACT_VOICE)->setText((flags & DEV_FLAG_VOICE) ? tr("Turn Off Voice") : tr("Turn On Voice"));
    actions.at(ACT_RECORD)->setText((flags & DEV_FLAG_RECORD) ? tr("Stop Record") : tr("Start Record"));

    const bool running = isRunning();
    streamTypeMenu->setEnabled(running);
    displayModeMenu->setEnabled(running);
    for (int id = ACT_DIGITAL_ZOOM; id < ACT_COUNT; ++id) {
        actions.at(id)->setEnabled(running);
    }
    actions.at(ACT_PREVIEW)->setEnabled(true);
    actions.at(ACT_STOP_ALL_PREVIEW)->setEnabled(true);
    if (AppData::LoginMethod == 1) {
        actions.at(ACT_SYNC_TIME)->setVisible(false);
        actions.at(ACT_REMOTE_CONFIG)->setVisible(false);
    }
}

void FrmVideoWidget::onMenuRequested()
{
    if (!device) {
        return;
    }
    prepareMenu();
    menu->exec(QCursor::pos());
}

bool FrmVideoWidget::refusedUnlessRunning()
{
    const bool running = isRunning();
    if (device && running) {
        return false;
    }
    frmvdwgt::error(QString::asprintf("dev: %p, run: %d", static_cast<void *>(device.data()), int(running)));
    return true;
}

int FrmVideoWidget::showStream(WyvStreamType stream)
{
    if (!isRunning()) {
        frmvdwgt::error(QStringLiteral("not running"));
        return -1;
    }
    if (streamType != stream) {
        switchStream(stream, true);
        streamType = stream;
    }
    return 0;
}

template <>
int FrmVideoWidget::handleMenuActionImpl<FrmVideoWidget::ACT_MAIN_STREAM>()
{
    return showStream(WYV_STREAM_MAIN);
}

template <>
int FrmVideoWidget::handleMenuActionImpl<FrmVideoWidget::ACT_SUB_STREAM>()
{
    return showStream(WYV_STREAM_SUB);
}

template <>
int FrmVideoWidget::handleMenuActionImpl<FrmVideoWidget::ACT_CUSTOM_DISPLAY>()
{
    onVideoScaleMode(1);
    return 0;
}

template <>
int FrmVideoWidget::handleMenuActionImpl<FrmVideoWidget::ACT_PAVED_DISPLAY>()
{
    onVideoScaleMode(2);
    return 0;
}

template <>
int FrmVideoWidget::handleMenuActionImpl<FrmVideoWidget::ACT_PREVIEW>()
{
    if (!device) {
        frmvdwgt::error(QStringLiteral("dev is null"));
        return -1;
    }
    if (patrolActive()) {
        showStopPatrolTips();
    } else {
        emit IPCEvent::Instance()->sig_stopPreviewDevice(device->serialNumber(), true, true);
    }
    return 0;
}

template <>
int FrmVideoWidget::handleMenuActionImpl<FrmVideoWidget::ACT_STOP_ALL_PREVIEW>()
{
    if (patrolActive()) {
        showStopPatrolTips();
    } else {
        emit IPCEvent::Instance()->sig_stopPreviewAll(true);
    }
    return 0;
}

template <>
int FrmVideoWidget::handleMenuActionImpl<FrmVideoWidget::ACT_DIGITAL_ZOOM>()
{
    if (refusedUnlessRunning()) {
        return -1;
    }
    setDigitalZoom(!isDigitalZoom());
    return 0;
}

template <>
int FrmVideoWidget::handleMenuActionImpl<FrmVideoWidget::ACT_RECORD>()
{
    return refusedUnlessRunning() ? -1 : toggleRecord();
}

template <>
int FrmVideoWidget::handleMenuActionImpl<FrmVideoWidget::ACT_SNAPSHOT>()
{
    return refusedUnlessRunning() ? -1 : takeSnapshot();
}

template <>
int FrmVideoWidget::handleMenuActionImpl<FrmVideoWidget::ACT_TALK>()
{
    return refusedUnlessRunning() ? -1 : toggleAudio(ACT_TALK);
}

template <>
int FrmVideoWidget::handleMenuActionImpl<FrmVideoWidget::ACT_VOICE>()
{
    return refusedUnlessRunning() ? -1 : toggleAudio(ACT_VOICE);
}

template <>
int FrmVideoWidget::handleMenuActionImpl<FrmVideoWidget::ACT_SYNC_TIME>()
{
    if (refusedUnlessRunning()) {
        return -1;
    }
    emit IPCEvent::Instance()->sig_sendCommand2(CMD_SYNC_TIME, device->serialNumber(), QVariant(), QVariant());
    return 0;
}

template <>
int FrmVideoWidget::handleMenuActionImpl<FrmVideoWidget::ACT_REMOTE_CONFIG>()
{
    return refusedUnlessRunning() ? -1 : openRemoteConfig();
}

int FrmVideoWidget::openRemoteConfig()
{
    const QUrl url = checkedWebUrl(device->getHttpUrl());
    if (!url.isValid()) {
        frmvdwgt::error(QStringLiteral("remote config refused: the address is not an IPv4 host with a valid port"));
        return -1;
    }
    QDesktopServices::openUrl(url);
    return 0;
}

int FrmVideoWidget::toggleRecord()
{
    const QString sn = device->serialNumber();
    if (IPCHelper::getDeviceFlags(sn) & DEV_FLAG_RECORD) {
        setOpTip(TIP_RECORD, false);
        recordStop();
        IPCHelper::clearDeviceFlags(sn, DEV_FLAG_RECORD);
        IPCHelper::setDeviceRecordInDb(sn, false);
        return 0;
    }
    QString folder;
    if (!DeviceFolder::join(AppData::systemConfig().path.RecordPath, folderName, &folder)) {
        frmvdwgt::error(QStringLiteral("record refused: no folder for the device"));
        return -1;
    }
    setOpTip(TIP_RECORD, true);
    setSaveInterval(AppData::systemConfig().time.SaveInterval * 60);
    recordStart(folder);  // asks for a key frame when the view runs
    IPCHelper::setDeviceFlags(sn, DEV_FLAG_RECORD);
    IPCHelper::setDeviceRecordInDb(sn, true);
    DiskSpaceMonitor *monitor = DiskSpaceMonitor::Instance();
    QMetaObject::invokeMethod(
        monitor, [monitor] { emit monitor->sig_diskSpaceDetect(); }, Qt::QueuedConnection);
    return 0;
}

int FrmVideoWidget::takeSnapshot()
{
    QString folder;
    if (!DeviceFolder::join(AppData::systemConfig().path.SnapshotPath, folderName, &folder)) {
        frmvdwgt::error(QStringLiteral("snapshot refused: no folder for the device"));
        return -1;
    }
    if (!snap(folder, true)) {
        frmvdwgt::error(QStringLiteral("snapshot refused: no stream shown"));
        return -1;
    }
    return 0;
}

int FrmVideoWidget::toggleAudio(MenuAction action)
{
    const QString sn = device->serialNumber();
    const int own = action == ACT_TALK ? DEV_FLAG_TALK : DEV_FLAG_VOICE;
    if (IPCHelper::getDeviceFlags(sn) & own) {
        setOpTip(TIP_INTERCOM, false);
        setOpTip(TIP_VOICE, false);
        setMuted(true);
        talkStop();
        IPCHelper::clearDeviceFlags(sn, own);
        return 0;
    }
    QString occupied;
    for (const QSharedPointer<WyvNetDevice> &other : IPCHelper::getAllDevices()) {
        if (other && (IPCHelper::getDeviceFlags(other->serialNumber()) & (DEV_FLAG_TALK | DEV_FLAG_VOICE))) {
            occupied = other->serialNumber();
            break;
        }
    }
    if (!occupied.isEmpty()) {
        emit IPCEvent::Instance()->sig_releaseAudioDevice(occupied);
    }
    if (action == ACT_TALK) {
        setOpTip(TIP_INTERCOM, true);
        talkStart();
        setMuted(false);
    } else {
        setOpTip(TIP_VOICE, true);
        setMuted(false);
    }
    IPCHelper::setDeviceFlags(sn, own);
    if (!occupied.isEmpty()) {
        QUIHelper::showMessageBoxWarning(tr("Alert"), tr("The intercom and the voice cannot be turned on at the same time"),
                                         0, true);
    }
    return 0;
}

void FrmVideoWidget::startRecord()
{
    if (device && isRunning() && !(IPCHelper::getDeviceFlags(device->serialNumber()) & DEV_FLAG_RECORD)) {
        handleMenuAction(ACT_RECORD);
    }
}

void FrmVideoWidget::stopRecord()
{
    if (device && isRunning() && (IPCHelper::getDeviceFlags(device->serialNumber()) & DEV_FLAG_RECORD)) {
        handleMenuAction(ACT_RECORD);
    }
}

void FrmVideoWidget::invokeRecord()
{
    if (device && !(IPCHelper::getDeviceFlags(device->serialNumber()) & DEV_FLAG_RECORD)) {
        handleMenuAction(ACT_RECORD);
    }
}

void FrmVideoWidget::showStopPatrolTips()
{
    QUIHelper::showSplashInfo(tr("Please turn off the patrol first"), AppData::FontPixelSize + 2, 0, 3, false, false);
}

// After the specialisations above, which it instantiates.
void FrmVideoWidget::initMenuHandles()
{
    menuHandlers[ACT_MAIN_STREAM] = [this] { return handleMenuActionImpl<ACT_MAIN_STREAM>(); };
    menuHandlers[ACT_SUB_STREAM] = [this] { return handleMenuActionImpl<ACT_SUB_STREAM>(); };
    menuHandlers[ACT_CUSTOM_DISPLAY] = [this] { return handleMenuActionImpl<ACT_CUSTOM_DISPLAY>(); };
    menuHandlers[ACT_PAVED_DISPLAY] = [this] { return handleMenuActionImpl<ACT_PAVED_DISPLAY>(); };
    menuHandlers[ACT_PREVIEW] = [this] { return handleMenuActionImpl<ACT_PREVIEW>(); };
    menuHandlers[ACT_STOP_ALL_PREVIEW] = [this] { return handleMenuActionImpl<ACT_STOP_ALL_PREVIEW>(); };
    menuHandlers[ACT_DIGITAL_ZOOM] = [this] { return handleMenuActionImpl<ACT_DIGITAL_ZOOM>(); };
    menuHandlers[ACT_RECORD] = [this] { return handleMenuActionImpl<ACT_RECORD>(); };
    menuHandlers[ACT_SNAPSHOT] = [this] { return handleMenuActionImpl<ACT_SNAPSHOT>(); };
    menuHandlers[ACT_TALK] = [this] { return handleMenuActionImpl<ACT_TALK>(); };
    menuHandlers[ACT_VOICE] = [this] { return handleMenuActionImpl<ACT_VOICE>(); };
    menuHandlers[ACT_SYNC_TIME] = [this] { return handleMenuActionImpl<ACT_SYNC_TIME>(); };
    menuHandlers[ACT_REMOTE_CONFIG] = [this] { return handleMenuActionImpl<ACT_REMOTE_CONFIG>(); };
}

int FrmVideoWidget::handleMenuAction(int id)
{
    const auto it = menuHandlers.constFind(id);
    return it == menuHandlers.constEnd() ? -1 : it.value()();
}
