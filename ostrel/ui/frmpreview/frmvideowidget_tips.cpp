// The cell's tip icons (operations and alarms) and the slots that turn
// operation tips off.

#include <QGridLayout>
#include <QLabel>

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "core_live/livevideowidget.h"
#include "frmsnapshot.h"
#include "frmvideowidget.h"
#include "helper/quihelper.h"
#include "ipc/ipchelper.h"

namespace {

const char *const kOpTipIcons[] = {":/primary/st-record.svg", ":/primary/st-phone.svg", ":/primary/st-mic.svg"};
const char *const kAlarmTipIcons[] = {":/primary/st-motion_alarm.svg", ":/primary/st-io_alarm.svg",
                                      ":/primary/st-human_alarm.svg", ":/primary/st-voice_alarm.svg"};
constexpr int kTipSize = 22;

// 0 top left, 1 top right, 2 bottom left, 3 bottom right; anything else is no corner.
bool cornerOf(int pos, Qt::Corner &corner)
{
    if (pos < Qt::TopLeftCorner || pos > Qt::BottomRightCorner) {
        return false;
    }
    corner = static_cast<Qt::Corner>(pos);
    return true;
}

void showTip(QLabel *label, bool on)
{
    label->setVisible(on);
    if (on) {
        label->raise();
    }
}

}  // namespace

void FrmVideoWidget::initTipIcons()
{
    tipLayout = new QGridLayout(this);
    tipLayout->setSpacing(5);
    tipLayout->setContentsMargins(5, 5, 5, 5);
    auto makeLabel = [this](const char *icon) {
        auto *label = new QLabel(this);
        label->setFixedSize(kTipSize, kTipSize);
        label->setAttribute(Qt::WA_StyledBackground);
        label->setStyleSheet(QStringLiteral("QLabel{background-color: %1; border-image: url(%2);}")
                                 .arg(QStringLiteral("transparent"), QLatin1String(icon)));
        label->hide();
        return label;
    };
    int column = 0;
    for (const char *icon : kOpTipIcons) {
        QLabel *label = makeLabel(icon);
        opTipLabels.append(label);
        tipLayout->addWidget(label, 0, column++, Qt::AlignLeft);
    }
    for (const char *icon : kAlarmTipIcons) {
        QLabel *label = makeLabel(icon);
        alarmTipLabels.append(label);
        tipLayout->addWidget(label, 0, column++, Qt::AlignLeft);
    }
    tipLayout->setRowStretch(1, 10);
    tipLayout->setColumnStretch(column, 10);
    const SystemConfig config = AppData::systemConfig();
    Qt::Corner corner = Qt::TopLeftCorner;
    if (cornerOf(config.stateHint.HintPosition, corner)) {
        tipLayout->setOriginCorner(corner);
    }
    opTipsEnabled = true;
    alarmTipsEnabled = config.others.ShowAlarmHint;
}

void FrmVideoWidget::setOpTip(int index, bool on)
{
    opTipStates[size_t(index)] = on ? 1 : 0;
    if (opTipsEnabled) {
        showTip(opTipLabels.at(index), on);
    }
}

void FrmVideoWidget::allTipsOff()
{
    setOpTip(TIP_VOICE, false);
    setOpTip(TIP_INTERCOM, false);
    setOpTip(TIP_RECORD, false);
    for (int i = 0; i < alarmTipLabels.size(); ++i) {
        onAlaramTips(i, false);
    }
}

void FrmVideoWidget::onNotifyOpTipsEnabled(bool enable)
{
    opTipsEnabled = enable;
    for (int i = 0; i < opTipLabels.size(); ++i) {
        showTip(opTipLabels.at(i), enable && opTipStates[size_t(i)] != 0);
    }
}

void FrmVideoWidget::onNotifyAlarmTipsEnabled(bool enable)
{
    alarmTipsEnabled = enable;
    for (int i = 0; i < alarmTipLabels.size(); ++i) {
        showTip(alarmTipLabels.at(i), enable && alarmTipStates[size_t(i)] != 0);
    }
}

void FrmVideoWidget::onTipIconsPositionChanged(int pos)
{
    Qt::Corner corner = Qt::TopLeftCorner;
    if (!cornerOf(pos, corner)) {
        return;
    }
    tipLayout->setOriginCorner(corner);
    tipLayout->update();
}

void FrmVideoWidget::onAlaramTips(int index, bool visible)
{
    if (index < 0 || index >= alarmTipLabels.size()) {
        return;
    }
    QLabel *label = alarmTipLabels.at(index);
    if (!started) {
        alarmTipStates[size_t(index)] = 0;
        label->hide();
        return;
    }
    alarmTipStates[size_t(index)] = visible ? 1 : 0;
    showTip(label, alarmTipsEnabled && visible);
}

void FrmVideoWidget::onVideoScaleMode(int mode)
{
    if (mode < SCALE_AUTO || mode > SCALE_FILL) {
        return;
    }
    for (const QSharedPointer<LiveVideoWidget> &view : channelViews) {
        view->setScaleMode(static_cast<ScaleMode>(mode));
    }
}

void FrmVideoWidget::slot_recordIntervalChanged(int minute)
{
    setSaveInterval(minute * 60);
}

// The release and the refusals concern only the cell showing that device.
bool FrmVideoWidget::ownsAudioOf(const QString &sn) const
{
    return device && device->serialNumber() == sn && currentView;
}

void FrmVideoWidget::slot_releaseAudioDevice(QString sn)
{
    if (!ownsAudioOf(sn)) {
        return;
    }
    talkStop();
    audioOff(sn);
}

void FrmVideoWidget::audioOff(const QString &sn)
{
    setMuted(true);
    setOpTip(TIP_VOICE, false);
    setOpTip(TIP_INTERCOM, false);
    IPCHelper::clearDeviceFlags(sn, DEV_FLAG_VOICE);
    IPCHelper::clearDeviceFlags(sn, DEV_FLAG_TALK);
}

void FrmVideoWidget::onTalkDevieBusy(QString sn)
{
    if (!ownsAudioOf(sn)) {
        return;
    }
    audioOff(sn);
    QUIHelper::showSplashInfo(tr("The intercom device is busy"), AppData::FontPixelSize + 2, 0, 3, false, false);
}

void FrmVideoWidget::onTalkError(QString sn)
{
    if (!ownsAudioOf(sn)) {
        return;
    }
    audioOff(sn);
    QUIHelper::showSplashInfo(tr("Turn on intercom fail"), AppData::FontPixelSize + 2, 0, 3, false, false);
}

void FrmVideoWidget::slot_snapshotPreview(QImage image, QString snapName)
{
    FrmSnapshot *popup = FrmSnapshot::Instance();
    popup->setDuration(6000);
    popup->setImage(image, snapName, 5);
    popup->show();
    popup->activateWindow();
}
