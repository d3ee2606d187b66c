// The playback page's day: the day query and its answer, and the bars and
// cursor of the 24-hour timeline.

#include <QDateEdit>
#include <QPushButton>
#include <QTimer>

#include "app/appevent.h"
#include "app/appdata.h"
#include "core_common/wyvmessagepara.h"
#include "core_videobase/meltraclock.h"
#include "frmvod.h"
#include "frmvod_log.h"
#include "frmvodform.h"
#include "frmvodvideo.h"
#include "helper/quihelper.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "timebarplot.h"
#include "vodtimeline.h"

namespace {

const QColor BarColor(QStringLiteral("#2c7dce"));
constexpr double BarHeight = 2;

}  // namespace

void FrmVod::queryDay(const QDate &date)
{
    QString sn;
    if (!getCheckedDevice(&sn) || IPCHelper::getDeviceConnectStatus(sn) != WyvChannelStatus::ConnectSucceed) {
        return;
    }
    const QDateTime now = MeltraClock::now();
    if (date > now.date()) {
        return;
    }
    const quint32 id = quint32(++queryCounter);
    dayQueryId = id;
    VodQueryDay query;
    query.queryId = id;
    query.begin = QDateTime(date, QTime(0, 0), Qt::LocalTime);
    query.end = date == now.date() ? now : query.begin.addSecs(VodTimeline::LastSecondOfDay);
    query.pageSize = 0;
    emit IPCEvent::Instance()->sig_sendCommand(CMD_VOD_QUERY_DAY, QVariant(sn), QVariant(int(0)),
                                               QVariant::fromValue(query));
    ui->dateEdit->setEnabled(false);
    QUIHelper::showLoadingMovie(100, QColor(AppData::BusyColor), 10, 1, 20, ui->widgetLeft, false);
    if (dayAnswerTimer == nullptr) {
        dayAnswerTimer = new QTimer(this);
        dayAnswerTimer->setSingleShot(true);
        connect(dayAnswerTimer, &QTimer::timeout, this, &FrmVod::releaseDateBox);
    }
    dayAnswerTimer->start(DayAnswerWaitMs);
}

void FrmVod::releaseDateBox()
{
    if (dayAnswerTimer != nullptr) {
        dayAnswerTimer->stop();
    }
    if (!ui->dateEdit->isEnabled()) {
        ui->dateEdit->setEnabled(true);
        QUIHelper::hideLoadingMovie();
    }
}

void FrmVod::onVodQueryDay(QString sn, uint queryId, QVariant answer)
{
    QString checked;
    if (!getCheckedDevice(&checked) || checked != sn || queryId != dayQueryId) {
        return;
    }
    const QList<VodFragment> list = answer.value<QList<VodFragment>>();
    AppEvent *app = AppEvent::Instance();
    emit app->sig_clearTimeRuler();
    for (const VodFragment &f : list) {
        const VodDaySpan span = vodSpanFromFragment(f);
        emit app->sig_drawTimeRuler(span.begin, span.end);
    }
    emit app->sig_updateTimeRuler();
    fragments = list;
    ui->widgetTool->setEnabled(!list.isEmpty());
    releaseDateBox();
}

void FrmVod::onClearTimeRuler()
{
    lastBarEnd = 0;
    ui->timeBar->clearBars();
}

void FrmVod::onDrawTimeRuler(qlonglong beginTime, qlonglong endTime)
{
    const QDate day = ui->dateEdit->date();
    const VodTimeline::Bar bar = VodTimeline::barOf(beginTime, endTime, day);
    if (!bar.drawn) {
        frmvod::error(QStringLiteral("%1  -->  %2  out of range %3")
                          .arg(QDateTime::fromSecsSinceEpoch(beginTime).toString(),
                               QDateTime::fromSecsSinceEpoch(endTime).toString(), day.toString()));
        return;
    }
    lastBarEnd = qMax(lastBarEnd, double(bar.end));
    ui->timeBar->addBars(bar.start, bar.end, BarHeight, BarColor);
}

void FrmVod::onUpdateTimeRuler()
{
    ui->timeBar->setCursorValue(0);
    ui->timeBar->setCursorVisible(true);
    ui->timeBar->resetShowRange();
    ui->timeBar->replot();
}

void FrmVod::onDrawRulerCursor(qlonglong pos)
{
    const int x = VodTimeline::cursorOf(pos);
    ui->timeBar->setCursorValue(x);
    ui->timeBar->replot();
    if (AppData::LoginMethod == 1 && x >= lastBarEnd) {
        on_btnVodStop_clicked();
    }
}

void FrmVod::onRulerCursorValueChanged(double value)
{
    if (!vodVideo->isRunning()) {
        return;
    }
    if (!ui->btnVodStopRecord->isHidden()) {
        tip(tr("Location Not Supported For Videos."));
    } else if (!ui->btnVodResume->isHidden()) {
        pendingSeek = true;
    } else {
        seekTo(value);
    }
}

void FrmVod::seekTo(double secondOfDay)
{
    const QDateTime midnight(ui->dateEdit->date(), QTime(0, 0), Qt::LocalTime);
    vodVideo->seek(midnight.addSecs(qint64(secondOfDay)));
}
