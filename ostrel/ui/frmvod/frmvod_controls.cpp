// The playback page's tool bar: play, pause, resume, stop, snapshot, clips,
// rate, sound, display modes, full screen, the stretch button and the
// download panel, with the one table of control states.

#include <QComboBox>
#include <QDateEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/appdata.h"
#include "app/appevent.h"
#include "core_common/wyvmessagepara.h"
#include "core_facade/wyvnetdevice.h"
#include "frmvod.h"
#include "frmvod_log.h"
#include "frmvodform.h"
#include "frmvoddownload.h"
#include "frmvodvideo.h"
#include "helper/quihelper.h"
#include "ipc/diskspacemonitor.h"
#include "ipc/ipchelper.h"
#include "timebarplot.h"

namespace {

// One control's change in a row: -1 leaves it, 0 or 1 sets it.
struct Change {
    int visible = -1;
    int enabled = -1;
};

constexpr Change Keep{};
constexpr Change Shown{1, -1};
constexpr Change Hidden{0, -1};
constexpr Change On{-1, 1};
constexpr Change Off{-1, 0};
constexpr Change ShownOn{1, 1};
constexpr Change ShownOff{1, 0};

// Columns: Play, Pause, Resume, Stop, Snapshot, Start Record, Stop Record,
// rate box, right column. Rows in the order of FrmVod::Controls.
constexpr int ControlCount = 9;
using Row = std::array<Change, ControlCount>;
constexpr std::array<Row, 8> ControlTable = {{
    /* page start   */ {Shown, Hidden, Hidden, Off, Off, ShownOff, Hidden, On, On},
    /* play started */ {Hidden, Shown, Hidden, On, On, ShownOn, Hidden, Keep, Off},
    /* pause        */ {Hidden, Hidden, Shown, Keep, Off, Off, Keep, Keep, Keep},
    /* resume       */ {Hidden, Shown, Hidden, Keep, On, On, Keep, Keep, Keep},
    /* Stop button  */ {Shown, Hidden, Hidden, Keep, Keep, Shown, Hidden, On, Keep},
    /* end, failure */ {Shown, Hidden, Hidden, Off, Off, ShownOff, Hidden, On, On},
    /* clip started */ {Keep, Keep, Keep, Keep, Keep, Hidden, Shown, Off, Keep},
    /* clip stopped */ {Keep, Keep, Keep, Keep, Keep, Shown, Hidden, On, Keep},
}};

constexpr int TipSeconds = 5;
constexpr int RateDelayMs = 500;
constexpr int CursorResetDelayMs = 100;

double rateOf(int index)
{
    return std::pow(2.0, index);
}

}  // namespace

void FrmVod::applyControls(Controls row)
{
    const std::array<QWidget *, ControlCount> controls = {
        ui->btnVodPlay,        ui->btnVodPause,      ui->btnVodResume, ui->btnVodStop,   ui->btnVodSnapshot,
        ui->btnVodStartRecord, ui->btnVodStopRecord, ui->comboBoxRate, ui->widgetRight};
    const Row &changes = ControlTable.at(size_t(row));
    for (int i = 0; i < ControlCount; ++i) {
        if (changes[i].visible >= 0) {
            controls[i]->setVisible(changes[i].visible == 1);
        }
        if (changes[i].enabled >= 0) {
            controls[i]->setEnabled(changes[i].enabled == 1);
        }
    }
}

void FrmVod::tip(const QString &text)
{
    QUIHelper::showTipBox(tr("Playback"), text, false, true, TipSeconds);
}

void FrmVod::on_btnVodPlay_clicked()
{
    QString sn;
    if (!getCheckedDevice(&sn)) {
        return;
    }
    const IPCHelper::DevicePtr dev = IPCHelper::getAddedDevice(sn);
    if (dev.isNull()) {
        frmvod::error(QStringLiteral("dev is null"));
        return;
    }
    if (ui->timeBar->getBarsSize() == 0) {
        return;
    }
    playing = true;
    pendingSeek = false;
    const double x = ui->timeBar->getCursorValue();
    if (!(x >= 0 && x < 86400)) {
        onOtherError();
        return;
    }
    int64_t lastEnd = 0;
    for (const VodFragment &f : fragments) {
        lastEnd = std::max(lastEnd, vodSpanFromFragment(f).end);
    }
    const QDateTime midnight(ui->dateEdit->date(), QTime(0, 0), Qt::LocalTime);
    const QDateTime startTime = midnight.addSecs(qint64(x));
    if (startTime.toSecsSinceEpoch() >= lastEnd) {
        onOtherError();
        return;
    }
    VodStartPara para;
    para.begin = midnight;
    para.end = QDateTime::fromSecsSinceEpoch(lastEnd, Qt::LocalTime);
    para.seek = startTime;
    vodVideo->start(dev, 0, para);
    vodVideo->setMuted(!ui->btnVodVolumeMuted->isHidden());
    vodVideo->setVolume(ui->horSliderVolume->value());
}

void FrmVod::onReceivePlayStart(int time)
{
    Q_UNUSED(time);
    applyControls(Controls::PlayStarted);
    const double rate = rateOf(ui->comboBoxRate->currentIndex());
    QTimer::singleShot(RateDelayMs, this, [this, rate] { vodVideo->setSpeed(rate); });
}

void FrmVod::endPlayback(const QString &text)
{
    if (!playing) {
        return;
    }
    playing = false;
    resetControls();
    tip(text);
}

void FrmVod::onReceivePlayFinsh()
{
    endPlayback(tr("Playback Finish"));
}

void FrmVod::onConnExceedMax()
{
    endPlayback(tr("ExceedConnLimit"));
}

void FrmVod::onOtherError()
{
    endPlayback(tr("Playback Fail"));
}

void FrmVod::resetControls()
{
    applyControls(Controls::Ended);
    vodVideo->stopRecord();
    QTimer::singleShot(CursorResetDelayMs, this, [this] {
        ui->timeBar->setCursorValue(0);
        ui->timeBar->replot();
    });
}

void FrmVod::on_btnVodPause_clicked()
{
    if (vodVideo->isRecording()) {
        tip(tr("Please Stop Recording To Pause"));
        return;
    }
    pendingSeek = false;
    vodVideo->pause();
    applyControls(Controls::Paused);
}

void FrmVod::on_btnVodResume_clicked()
{
    vodVideo->resume();
    if (pendingSeek) {
        pendingSeek = false;
        seekTo(ui->timeBar->getCursorValue());
    }
    applyControls(Controls::Resumed);
}

void FrmVod::on_btnVodStop_clicked()
{
    on_btnVodStopRecord_clicked();
    if (vodVideo->isRunning()) {
        vodVideo->stop();
    }
    applyControls(Controls::Stopped);
}

void FrmVod::on_btnVodSnapshot_clicked()
{
    if (vodVideo->isRunning()) {
        vodVideo->snapshot();
    }
}

void FrmVod::on_btnVodStartRecord_clicked()
{
    if (ui->comboBoxRate->currentIndex() != 0) {
        tip(tr("Playback Record Only Supported 1X"));
        return;
    }
    if (vodVideo->isRunning()) {
        vodVideo->startRecord();
        applyControls(Controls::ClipStarted);
        QMetaObject::invokeMethod(
            DiskSpaceMonitor::Instance(), [] { emit DiskSpaceMonitor::Instance()->sig_diskSpaceDetect(); },
            Qt::QueuedConnection);
    }
}

void FrmVod::on_btnVodStopRecord_clicked()
{
    if (vodVideo->isRunning()) {
        vodVideo->stopRecord();
    }
    applyControls(Controls::ClipStopped);
}

void FrmVod::on_comboBoxRate_currentIndexChanged(int index)
{
    vodVideo->setSpeed(rateOf(index));
}

void FrmVod::on_horSliderVolume_valueChanged(int value)
{
    vodVideo->setVolume(value);
}

void FrmVod::on_btnVodVolume_clicked()
{
    vodVideo->setMuted(true);
    ui->btnVodVolume->setVisible(false);
    ui->btnVodVolumeMuted->setVisible(true);
    ui->horSliderVolume->setEnabled(false);
}

void FrmVod::on_btnVodVolumeMuted_clicked()
{
    vodVideo->setVolume(ui->horSliderVolume->value());
    vodVideo->setMuted(false);
    ui->btnVodVolume->setVisible(true);
    ui->btnVodVolumeMuted->setVisible(false);
    ui->horSliderVolume->setEnabled(true);
}

namespace {

// The display mode lives in memory only: the page never writes it to the
// user's configuration.
void keepScaleMode(int mode)
{
    BackupRecovery backup = AppData::backupRecovery();
    backup.globalVideo.VideoScaleMode = mode;
    AppData::setBackupRecovery(backup);
}

}  // namespace

void FrmVod::on_btnVodPavedDisplay_clicked()
{
    vodVideo->setScaleMode(SCALE_FILL);
    keepScaleMode(2);
    ui->btnVodPavedDisplay->setVisible(false);
    ui->btnVodCustomDisplay->setVisible(true);
}

void FrmVod::on_btnVodCustomDisplay_clicked()
{
    vodVideo->setScaleMode(SCALE_ASPECT);
    keepScaleMode(1);
    ui->btnVodPavedDisplay->setVisible(true);
    ui->btnVodCustomDisplay->setVisible(false);
}

void FrmVod::on_btnVodFullscreen_clicked()
{
    emit AppEvent::Instance()->sig_vodVideoFullScreen(true);
    QUIHelper::showSplashInfo(tr("Press the key 'ESC' to exit the full screen"), AppData::FontPixelSize + 2, 0, 3,
                              false, false);
}

void FrmVod::onVodVideoFullScreen(bool full)
{
    ui->widgetRight->setVisible(!full);
    ui->widgetBottom->setVisible(!full);
    ui->tbtnStretch->setVisible(!full);
    if (!full && ui->tbtnStretch->arrowType() == Qt::LeftArrow) {
        ui->widgetRight->setVisible(false);
    }
}

void FrmVod::on_tbtnStretch_clicked()
{
    const bool collapse = ui->tbtnStretch->arrowType() == Qt::RightArrow;
    ui->tbtnStretch->setArrowType(collapse ? Qt::LeftArrow : Qt::RightArrow);
    ui->widgetRight->setVisible(!collapse);
}

void FrmVod::on_btnVodDownload_clicked()
{
    QString sn;
    if (!getCheckedDevice(&sn) || ui->timeBar->getBarsSize() == 0) {
        return;
    }
    const IPCHelper::DevicePtr dev = IPCHelper::getAddedDevice(sn);
    if (dev.isNull()) {
        frmvod::error(QStringLiteral("dev is null"));
        return;
    }
    vodDownload->setVodDownloadPara(dev, ui->dateEdit->date(), fragments);
    vodDownload->show();
    vodDownload->raise();
}
