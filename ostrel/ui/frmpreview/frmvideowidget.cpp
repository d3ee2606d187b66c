// The cell's life with a device: bind, start, stop, unbind, the displayed
// stream and the pass-throughs to the channel views.

#include "frmvideowidget.h"

#include <QLabel>
#include <QVariant>

#include "app/appdata.h"
#include "app/appevent.h"
#include "core_facade/wyvnetdevice.h"
#include "core_live/livevideowidget.h"
#include "frmvdwgt_log.h"
#include "ipc/daemoncommand.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "movewidgethelper.h"

namespace {

// The channel-0 view fills the cell less this much on each side.
constexpr int kViewOffset = 1;
constexpr int kInsetDivisor = 3;
// The device's run flags a live cell holds while it shows the device.
constexpr int kRunFlags = DEV_FLAG_PREVIEW | DEV_FLAG_RECORD | DEV_FLAG_TALK | DEV_FLAG_VOICE;

void sendCommand(DaemonCommand command, const QString &sn, int channel, int stream)
{
    emit IPCEvent::Instance()->sig_sendCommand(command, sn, channel, stream);
}

// Views and helpers are children of the cell; they go through the event
// loop, so none is deleted inside one of its own signals or filters.
template <typename T>
QSharedPointer<T> later(T *object)
{
    return QSharedPointer<T>(object, &QObject::deleteLater);
}

}  // namespace

FrmVideoWidget::FrmVideoWidget(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_StyledBackground);
    initTipIcons();
    initMenu();
    initSignalSlots();
    initMenuHandles();
}

FrmVideoWidget::~FrmVideoWidget()
{
    if (device) {
        device->registerAlarmCallback(0, WyvAlarmCallback());
    }
    clearAlarmGuard();
    if (started) {
        stop();
    }
    releaseViews();
}

void FrmVideoWidget::initForm()
{
    setAttribute(Qt::WA_StyledBackground);
}

void FrmVideoWidget::initSignalSlots()
{
    connect(AppEvent::Instance(), &AppEvent::sig_videoScaleMode, this, &FrmVideoWidget::onVideoScaleMode);
    connect(IPCEvent::Instance(), &IPCEvent::sig_releaseAudioDevice, this, &FrmVideoWidget::slot_releaseAudioDevice);
    connect(AppEvent::Instance(), &AppEvent::sig_recordIntervalChanged, this,
            &FrmVideoWidget::slot_recordIntervalChanged);
    connect(AppEvent::Instance(), &AppEvent::sig_notifyOpTipsEnabled, this, &FrmVideoWidget::onNotifyOpTipsEnabled,
            Qt::UniqueConnection);
    connect(AppEvent::Instance(), &AppEvent::sig_notifyAlarmTipsEnabed, this,
            &FrmVideoWidget::onNotifyAlarmTipsEnabled, Qt::UniqueConnection);
    connect(AppEvent::Instance(), &AppEvent::sig_notifyTipsPosition, this, &FrmVideoWidget::onTipIconsPositionChanged,
            Qt::UniqueConnection);
    connect(AppEvent::Instance(), &AppEvent::sig_dailyLogTimeout, this, &FrmVideoWidget::onDailyLogTimeout,
            Qt::UniqueConnection);
}

bool FrmVideoWidget::bind(const QSharedPointer<WyvNetDevice> &dev)
{
    if (!dev) {
        frmvdwgt::warn(QStringLiteral("dev is null"));
        return false;
    }
    if (device) {
        device->registerAlarmCallback(0, WyvAlarmCallback());
    }
    clearAlarmGuard();
    device = dev;
    if (device->getCmdProtocol() == ProtoDrevik) {
        auto guard = std::make_shared<FrmVideoAlarmGuard>();
        guard->cell = this;
        guard->started = started;
        alarmGuard = guard;
        const QString sn = device->serialNumber();
        // Runs on the device library's thread: it reads only the guard.
        device->registerAlarmCallback(0, [guard, sn](const WyvIPCAlarm &alarm) {
            if (!guard->started.load()) {
                return;
            }
            const int index = alarm.type;  // 0 motion, 1 alarm input, 2 human, 3 sound
            if (index < 0 || index >= 4) {
                return;
            }
            const bool on = alarm.status != 0;
            {
                std::lock_guard<std::mutex> lock(guard->lock);
                if (guard->cell.isNull()) {
                    return;
                }
                // Delivered only while this bind lasts: a call queued just
                // before an unbind is dropped on arrival.
                QMetaObject::invokeMethod(
                    guard->cell.data(),
                    [guard, index, on] {
                        FrmVideoWidget *cell = nullptr;
                        {
                            std::lock_guard<std::mutex> inner(guard->lock);
                            cell = guard->cell.data();
                        }
                        if (cell) {
                            cell->onAlaramTips(index, on);
                        }
                    },
                    Qt::QueuedConnection);
            }
            emit IPCEvent::Instance()->sig_deviceAlarm(sn, index, alarm.status);
        });
    }
    return true;
}

void FrmVideoWidget::clearAlarmGuard()
{
    if (!alarmGuard) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(alarmGuard->lock);
        alarmGuard->started = false;
        alarmGuard->cell.clear();
    }
    alarmGuard.reset();
}

void FrmVideoWidget::unbind()
{
    if (device) {
        device->registerAlarmCallback(0, WyvAlarmCallback());
        clearAlarmGuard();
        device.reset();
    }
    hideOsdText();
    allTipsOff();
}

QString FrmVideoWidget::statusText(int status) const
{
    if (AppData::LoginMethod == 1 && IPCHelper::isCloudDeviceOffline(device->serialNumber())) {
        return tr("DeviceOffline");
    }
    return IPCHelper::getChannelStatusText(status);
}

bool FrmVideoWidget::start()
{
    if (!device) {
        frmvdwgt::warn(QStringLiteral("dev is null"));
        return false;
    }
    const WyvChannelStatus status = device->getConnectStatus();
    if (status != ConnectSucceed) {
        setOsdText(statusText(status));
        frmvdwgt::debug(QStringLiteral("start invalid st %1").arg(status));
        return false;
    }
    openAllStream();
    const WyvChannelStatus summary = IPCHelper::getDevChannelsConnectStatus(device);
    if (summary != ConnectSucceed) {
        setOsdText(statusText(summary));
        return false;
    }
    const int n = device->getChannelCount();
    if (n <= 0 || n > MaxChannels) {
        frmvdwgt::error(QStringLiteral("start channel count %1").arg(n));
        return false;
    }

    channelViews.fill(QSharedPointer<LiveVideoWidget>(), n);
    mainIndex = 0;
    insetIndex = n == 2 ? 1 : -1;
    const WyvTransportProtocol transport = device->getStreamProtocol();
    int failure = 0;
    for (int c = 0; c < n && failure == 0; ++c) {
        const QSharedPointer<LiveVideoWidget> view = later(new LiveVideoWidget(transport, this));
        channelViews[c] = view;
        view->installEventFilter(this);
        configureView(view.data());
        if (!view->init(device, c, -1)) {
            failure = 1;
        } else if (!view->start()) {
            failure = 2;
        }
        if (failure != 0) {
            break;
        }
        if (c == 0) {
            view->setGeometry(mainRect());
        } else {
            view->setGeometry(insetRect());
            addInsetHelper(view.data(), channelViews.at(0).data());
        }
        view->show();
    }
    if (failure != 0) {
        frmvdwgt::error(QStringLiteral("throw err %1").arg(failure));
        for (const QSharedPointer<LiveVideoWidget> &view : channelViews) {
            if (view) {
                view->stop(false);
            }
        }
        releaseViews();
        return false;
    }

    for (QLabel *label : opTipLabels + alarmTipLabels) {
        label->raise();
    }
    currentView = channelViews.at(mainIndex);
    folderName = device->getDebugTitle();
    const QString sn = device->serialNumber();
    IPCHelper::setDeviceFlags(sn, DEV_FLAG_PREVIEW);
    emit IPCEvent::Instance()->sig_devicePreviewChanged(sn);
    started = true;
    if (alarmGuard) {
        alarmGuard->started = true;
    }
    return true;
}

void FrmVideoWidget::releaseViews()
{
    for (const QSharedPointer<LiveVideoWidget> &view : channelViews) {
        if (view) {
            view->hide();
        }
    }
    currentView.clear();
    mainIndex = insetIndex = -1;
    previewVisible = false;
    streamType = -1;
    channelViews.clear();
    moveHelpers.clear();
}

void FrmVideoWidget::addInsetHelper(LiveVideoWidget *inset, LiveVideoWidget *bounds)
{
    const QSharedPointer<MoveWidgetHelper> helper = later(new MoveWidgetHelper(this));
    helper->setInControl(true);
    helper->setLeftButton(true);
    helper->setWidget(inset, bounds);
    moveHelpers.append(helper);
}

void FrmVideoWidget::configureView(LiveVideoWidget *view)
{
    const bool hardware = AppData::systemConfig().basic.EnableHardwareAcc;
    WidgetPara para = view->getWidgetPara();
    para.borderWidth = 0;
    para.focusColor = QColor(AppData::FocusColor);
    para.bgColor = QColor(AppData::VideoBackgroundColor);
    para.textColor = QColor(AppData::VideoTextColor);
    para.bgText.clear();
    para.bannerVisible = false;
    para.muted = true;
    para.videoFlag = view->objectName();
    const int scale = AppData::backupRecovery().globalVideo.VideoScaleMode;
    if (scale >= SCALE_AUTO && scale <= SCALE_FILL) {
        para.scaleMode = static_cast<ScaleMode>(scale);
    }
    para.videoMode = hardware ? VIDEO_D3D9 : VIDEO_PAINTER;
    view->setWidgetPara(para);

    VideoPara video = view->getVideoPara();
    video.hardware = hardware ? QStringLiteral("dxva2") : QStringLiteral("none");
    video.readTimeout = AppData::VideoReadTimeout;
    video.connectTimeout = AppData::VideoConnectTimeout;
    view->setVideoPara(video);

    connect(view, &AbstractVideoWidget::snapImage, this, &FrmVideoWidget::slot_snapshotPreview, Qt::QueuedConnection);
    connect(view, &AbstractVideoWidget::sig_startTalkDeviceBusy, this, &FrmVideoWidget::onTalkDevieBusy,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(view, &AbstractVideoWidget::sig_startTalkError, this, &FrmVideoWidget::onTalkError,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
}

void FrmVideoWidget::stop()
{
    if (!started) {
        // Nothing of this cell runs, but the device's run flags may still
        // say it does (the panel stops such a cell so that a later tick
        // opens it again): they go, or the cell stays dark.
        clearRunFlags();
        return;
    }
    started = false;
    if (alarmGuard) {
        alarmGuard->started = false;
    }
    allTipsOff();
    for (const QSharedPointer<LiveVideoWidget> &view : channelViews) {
        if (view) {
            view->talkStop();
            view->playStop(true);
            view->recordStop();
            view->stop(false);
        }
    }
    releaseViews();
    if (device) {
        const QString sn = device->serialNumber();
        IPCHelper::clearDeviceFlags(sn, kRunFlags);
        emit IPCEvent::Instance()->sig_devicePreviewChanged(sn);
        closeAllStream();
    }
}

void FrmVideoWidget::clearRunFlags()
{
    if (!device) {
        return;
    }
    const QString sn = device->serialNumber();
    if ((IPCHelper::getDeviceFlags(sn) & kRunFlags) == 0) {
        return;
    }
    IPCHelper::clearDeviceFlags(sn, kRunFlags);
    emit IPCEvent::Instance()->sig_devicePreviewChanged(sn);
}

namespace {

// The stream requests of a Tolvan device, for every channel and stream;
// counts beyond the device library's channel bound are bad device data.
template <typename Each>
void forEachStream(const QSharedPointer<WyvNetDevice> &device, Each each)
{
    if (device->getStreamProtocol() != TransTolvan) {
        return;
    }
    const int channels = device->getChannelCount();
    const int streams = device->getStreamCountPerChannel();
    if (channels > FrmVideoWidget::MaxChannels || streams > FrmVideoWidget::MaxChannels) {
        return;
    }
    for (int c = 0; c < channels; ++c) {
        for (int s = 0; s < streams; ++s) {
            each(c, s);
        }
    }
}

}  // namespace

void FrmVideoWidget::openAllStream()
{
    if (!device) {
        frmvdwgt::error(QStringLiteral("dev is null"));
        return;
    }
    const QString sn = device->serialNumber();
    forEachStream(device, [&](int c, int s) { sendCommand(CMD_OPEN_STREAM, sn, c, s); });
}

void FrmVideoWidget::closeAllStream()
{
    if (!device) {
        return;
    }
    const QString sn = device->serialNumber();
    forEachStream(device, [&](int c, int s) { sendCommand(CMD_CLOSE_STREAM, sn, c, s); });
}

void FrmVideoWidget::switchStream(WyvStreamType stream, bool visible)
{
    if (!device || !started || stream == streamType) {
        return;
    }
    if (currentView) {
        currentView->setDigitalZoom(false);
    }
    const QString sn = device->serialNumber();
    const bool cloud = device->getStreamProtocol() == TransQorv;
    for (int i = 0; i < channelViews.size() && visible; ++i) {
        const QSharedPointer<LiveVideoWidget> &view = channelViews.at(i);
        if (cloud) {
            view->playStart(0);  // a cloud view displays its single stream
            sendCommand(CMD_SET_VIDEO_QOS, sn, i, stream);
        } else {
            view->replay(stream);
        }
        if (view->getIsRunning()) {
            sendCommand(CMD_REQUEST_I_FRAME, sn, i, stream);
        }
    }
    if (visible) {
        streamType = stream;
    }
    previewVisible = visible;
}

void FrmVideoWidget::setPreviewVisible(bool visible)
{
    if (!device || !started || visible == previewVisible) {
        return;
    }
    const QString sn = device->serialNumber();
    const bool cloud = device->getStreamProtocol() == TransQorv;
    for (int i = 0; i < channelViews.size(); ++i) {
        const QSharedPointer<LiveVideoWidget> &view = channelViews.at(i);
        if (!visible) {
            view->playStop(true);
            continue;
        }
        if (!view->getIsRunning()) {
            frmvdwgt::warn(QStringLiteral("video wgt is not running"));
            return;
        }
        const int s = cloud ? 0 : streamType;
        view->playStart(s);
        sendCommand(CMD_REQUEST_I_FRAME, sn, i, s);
    }
    previewVisible = visible;
}

bool FrmVideoWidget::isRunning() const
{
    if (channelViews.isEmpty()) {
        return false;
    }
    for (const QSharedPointer<LiveVideoWidget> &view : channelViews) {
        if (!view || !view->getIsRunning()) {
            return false;
        }
    }
    return true;
}

QString FrmVideoWidget::serialNumber() const
{
    return device ? device->serialNumber() : QString();
}

WyvChannelStatus FrmVideoWidget::getConnectStatus() const
{
    if (!device) {
        frmvdwgt::error(QStringLiteral("dev is null"));
        return static_cast<WyvChannelStatus>(0);
    }
    return device->getConnectStatus();
}

WyvChannelStatus FrmVideoWidget::getChannelsConnectStatus() const
{
    return device ? IPCHelper::getDevChannelsConnectStatus(device) : ConnectSucceed;
}

bool FrmVideoWidget::isDigitalZoom() const
{
    return !channelViews.isEmpty() && channelViews.at(0)->isDigitalZoom();
}

bool FrmVideoWidget::isOpenStreamTimeout() const
{
    return !channelViews.isEmpty() && channelViews.at(0)->isOpenStreamTimeout();
}

bool FrmVideoWidget::isStreamExceedMax() const
{
    return !channelViews.isEmpty() && channelViews.at(0)->isStreamExceedMax();
}

int FrmVideoWidget::getScaleMode() const
{
    return channelViews.isEmpty() ? SCALE_FILL : channelViews.at(0)->getScaleMode();
}

void FrmVideoWidget::setTextColor(const QColor &color)
{
    displayPara.textColor = color;
}

void FrmVideoWidget::setBgTextSize(int size)
{
    displayPara.bgTextSize = size;
}

void FrmVideoWidget::setVisible(bool visible)
{
    if (!visible && menu) {
        menu->hide();
    }
    QWidget::setVisible(visible);
}

void FrmVideoWidget::recordStart(const QString &path)
{
    if (!currentView) {
        return;
    }
    currentView->recordStart(path);
    if (device && currentView->getIsRunning()) {
        sendCommand(CMD_REQUEST_I_FRAME, device->serialNumber(), 0, streamType);
    }
}

void FrmVideoWidget::recordStop()
{
    if (currentView) {
        currentView->recordStop();
    }
}

void FrmVideoWidget::setSaveInterval(int seconds)
{
    if (currentView) {
        currentView->setSaveInterval(seconds);
    }
}

void FrmVideoWidget::talkStart()
{
    if (currentView) {
        currentView->talkStart();
    }
}

void FrmVideoWidget::talkStop()
{
    if (currentView) {
        currentView->talkStop();
    }
}

void FrmVideoWidget::setMuted(bool muted)
{
    if (currentView) {
        currentView->setMuted(muted);
    }
}

void FrmVideoWidget::setDigitalZoom(bool on)
{
    if (currentView) {
        currentView->setDigitalZoom(on);
    }
}

bool FrmVideoWidget::snap(const QString &path, bool preview)
{
    return mainIndex >= 0 && mainIndex < channelViews.size() && channelViews.at(mainIndex)->snap(path, preview);
}

void FrmVideoWidget::onDailyLogTimeout()
{
    if (device && previewVisible) {
        frmvdwgt::info(QStringLiteral("video preview --> %1:%2").arg(device->getDebugTitle()).arg(streamType));
    }
}

QRect FrmVideoWidget::mainRect() const
{
    return QRect(kViewOffset, kViewOffset, width() - 2 * kViewOffset, height() - 2 * kViewOffset);
}

QRect FrmVideoWidget::insetRect() const
{
    const QRect main = mainRect();
    return QRect(kViewOffset, kViewOffset, qRound(main.width() / double(kInsetDivisor)),
                 qRound(main.height() / double(kInsetDivisor)));
}
