#include "frmvodvideo.h"

#include <QAction>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>

#include <atomic>

#include "app/appdata.h"
#include "app/appevent.h"
#include "core_facade/wyvnetdevice.h"
#include "core_vod/vodwidget.h"
#include "frmvdv_log.h"
#include "ui/frmpreview/frmsnapshot.h"
#include "utils/devicefolder.h"

namespace {

const char *const kTipIconPaths[] = {":/primary/st-record.svg"};
constexpr int kTipSize = 22;
constexpr int kRecordIcon = 0;

// 0 top left, 1 top right, 2 bottom left, 3 bottom right; a stored value
// outside them is no corner, and the icons go top right.
Qt::Corner cornerOf(int pos)
{
    if (pos < Qt::TopLeftCorner || pos > Qt::BottomRightCorner) {
        return Qt::TopRightCorner;
    }
    return static_cast<Qt::Corner>(pos);
}

}  // namespace

FrmVodVideo::FrmVodVideo(QWidget *parent) : QWidget(parent)
{
    vodWidget = QSharedPointer<VodWidget>(new VodWidget(this));
    initForm();
    initTipIcons();
    initMenu();
    initSignalSlots();
    initVideoWidgetPara();
}

// The video widget goes first, while the cell it reports to still exists.
FrmVodVideo::~FrmVodVideo()
{
    vodWidget.reset();
}

void FrmVodVideo::initForm()
{
    setAttribute(Qt::WA_StyledBackground);
}

void FrmVodVideo::resizeEvent(QResizeEvent *event)
{
    vodWidget->resize(event->size());
    QWidget::resizeEvent(event);
}

void FrmVodVideo::initTipIcons()
{
    tipLayout = new QGridLayout(this);
    tipLayout->setSpacing(5);
    tipLayout->setContentsMargins(5, 5, 5, 5);
    int column = 0;
    for (const char *path : kTipIconPaths) {
        auto *label = new QLabel(this);
        label->setFixedSize(kTipSize, kTipSize);
        label->setAttribute(Qt::WA_StyledBackground);
        label->setStyleSheet(QStringLiteral("QLabel{background-color: %1; border-image: url(%2);}")
                                 .arg(QStringLiteral("transparent"), QLatin1String(path)));
        label->hide();
        tipIcons.append(label);
        tipIconStates.push_back(false);
        tipLayout->addWidget(label, 0, column++, Qt::AlignLeft);
    }
    tipLayout->setRowStretch(1, 10);
    tipLayout->setColumnStretch(column, 10);
    const int stored = AppData::systemConfig().stateHint.HintPosition;
    if (stored < Qt::TopLeftCorner || stored > Qt::BottomRightCorner) {
        frmvdv::warn(QStringLiteral("tip position %1 out of range, top right instead").arg(stored));
    }
    tipLayout->setOriginCorner(cornerOf(stored));
}

void FrmVodVideo::showTipIcon(int index, bool on)
{
    tipIconStates[size_t(index)] = on;
    QLabel *label = tipIcons.at(index);
    label->setVisible(on);
    if (on) {
        label->raise();
    }
}

void FrmVodVideo::onTipIconsPositionChanged(int pos)
{
    tipLayout->setOriginCorner(cornerOf(pos));
    tipLayout->update();
}

void FrmVodVideo::initSignalSlots()
{
    VodWidget *w = vodWidget.data();
    connect(w, &StandardVideoWidget::receivePosition, this, &FrmVodVideo::sig_receivePosition, Qt::UniqueConnection);
    connect(w, &AbstractVideoWidget::sig_receivePlayStart, this, &FrmVodVideo::sig_receivePlayStart,
            Qt::UniqueConnection);
    connect(w, &AbstractVideoWidget::sig_receivePlayFinsh, this, &FrmVodVideo::sig_receivePlayFinsh,
            Qt::UniqueConnection);
    connect(w, &AbstractVideoWidget::sig_connExceedMax, this, &FrmVodVideo::sig_connExceedMax, Qt::UniqueConnection);
    connect(w, &AbstractVideoWidget::sig_otherError, this, &FrmVodVideo::sig_otherError, Qt::UniqueConnection);
    connect(w, &AbstractVideoWidget::snapImage, this, &FrmVodVideo::onSnapshotPreview, Qt::QueuedConnection);
    AppEvent *hub = AppEvent::Instance();
    connect(hub, &AppEvent::sig_notifyTipsPosition, this, &FrmVodVideo::onTipIconsPositionChanged);
    connect(hub, &AppEvent::sig_recordIntervalChanged, this, &FrmVodVideo::onRecordIntervalChanged);
    connect(hub, &AppEvent::sig_dailyLogTimeout, this, &FrmVodVideo::onDailyLogTimeout);
}

void FrmVodVideo::initVideoWidgetPara()
{
    const bool hardware = AppData::systemConfig().basic.EnableHardwareAcc;
    WidgetPara para = vodWidget->getWidgetPara();
    para.borderWidth = 0;
    para.focusColor = QColor(QStringLiteral("#2c7dce"));
    para.bgColor = QColor(QStringLiteral("#000000"));
    para.textColor = QColor(QStringLiteral("#ff0000"));
    para.bgText = tr("Video");
    para.bgTextSize = 20;
    para.muted = false;
    para.videoFlag = vodWidget->objectName();
    const int scale = AppData::backupRecovery().globalVideo.VideoScaleMode;
    if (scale >= SCALE_AUTO && scale <= SCALE_FILL) {
        para.scaleMode = static_cast<ScaleMode>(scale);
    }
    para.videoMode = hardware ? VIDEO_D3D9 : VIDEO_PAINTER;
    para.bannerVisible = false;
    VideoPara video = vodWidget->getVideoPara();
    video.hardware = hardware ? QStringLiteral("dxva2") : QStringLiteral("none");
    video.readTimeout = 3000;
    video.connectTimeout = 3000;
    vodWidget->setWidgetPara(para);
    vodWidget->setVideoPara(video);
}

bool FrmVodVideo::start(QSharedPointer<WyvNetDevice> device, int channel, VodStartPara para)
{
    if (!device) {
        frmvdv::error(QStringLiteral("dev is null"));
        return false;
    }
    debugTitle = device->getDebugTitle();
    if (!vodWidget->init(device, channel)) {
        frmvdv::error(QStringLiteral("start wgt init err"));
        return false;
    }
    initVideoWidgetPara();
    vodWidget->setVodStartPara(para);
    return vodWidget->start();
}

void FrmVodVideo::stop()
{
    vodWidget->stop();
}

void FrmVodVideo::pause()
{
    vodWidget->pause();
}

void FrmVodVideo::resume()
{
    vodWidget->resume();
}

void FrmVodVideo::seek(QDateTime time)
{
    vodWidget->seekFile(time);
}

void FrmVodVideo::setSpeed(double speed)
{
    vodWidget->setSpeed(speed);
}

void FrmVodVideo::setVolume(int volume)
{
    vodWidget->setVolume(volume);
}

void FrmVodVideo::setMuted(bool muted)
{
    vodWidget->setMuted(muted);
}

void FrmVodVideo::setScaleMode(ScaleMode mode)
{
    vodWidget->setScaleMode(mode);
}

bool FrmVodVideo::isRunning() const
{
    return vodWidget->getIsRunning();
}

bool FrmVodVideo::isRecording() const
{
    return vodWidget->isRecording();
}

QString FrmVodVideo::deviceFolder(const QString &root) const
{
    QString folder;
    if (!DeviceFolder::join(root, debugTitle, &folder)) {
        frmvdv::error(QStringLiteral("no folder for the device"));
        return QString();
    }
    return folder;
}

void FrmVodVideo::snapshot()
{
    handleMenuActionImpl<ACT_SNAPSHOT>();
}

void FrmVodVideo::startRecord()
{
    if (vodWidget->isRecording()) {
        return;
    }
    const QString folder = deviceFolder(AppData::systemConfig().path.RecordPath);
    if (folder.isEmpty()) {
        return;
    }
    showTipIcon(kRecordIcon, true);
    vodWidget->setSaveInterval(AppData::systemConfig().time.SaveInterval * 60);
    vodWidget->recordStart(folder);
    AppData::PlaybackSaving.exchange(true);
}

void FrmVodVideo::stopRecord()
{
    showTipIcon(kRecordIcon, false);
    AppData::PlaybackSaving.exchange(false);
    if (vodWidget->isRecording()) {
        vodWidget->recordStop();
    }
}

void FrmVodVideo::onSnapshotPreview(QImage image, QString snapName)
{
    FrmSnapshot *popup = FrmSnapshot::Instance();
    popup->setDuration(6000);
    popup->setImage(image, snapName, 5);
    popup->show();
    popup->activateWindow();
}

void FrmVodVideo::onRecordIntervalChanged(int minute)
{
    vodWidget->setSaveInterval(minute * 60);
}

void FrmVodVideo::onDailyLogTimeout()
{
    if (vodWidget->getIsRunning()) {
        frmvdv::info(QStringLiteral("playback --> %1").arg(debugTitle));
    }
}

QString FrmVodVideo::getBgText() const
{
    return vodWidget->getBgText();
}

void FrmVodVideo::setBgText(const QString &text)
{
    vodWidget->setBgText(text);
}

void FrmVodVideo::setBgTextSize(int size)
{
    vodWidget->setBgTextSize(size);
}

void FrmVodVideo::setTextColor(const QColor &color)
{
    vodWidget->setTextColor(color);
}

WidgetPara FrmVodVideo::getWidgetPara() const
{
    return vodWidget->getWidgetPara();
}

void FrmVodVideo::setWidgetPara(const WidgetPara &para)
{
    vodWidget->setWidgetPara(para);
}

void FrmVodVideo::setOsdText(QString text)
{
    OsdInfo item;
    item.visible = true;
    item.text = text;
    item.fontSize = AppData::FontPixelSize;
    vodWidget->setOsd(item);
}

void FrmVodVideo::clearOsd()
{
    OsdInfo item;
    item.visible = false;
    vodWidget->setOsd(item);
}
