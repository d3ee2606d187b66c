#include "frmvoddownload.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QtDebug>

#include <cstring>

#include "app/appdata.h"
#include "app/appevent.h"
#include "core_facade/wyvnetdevice.h"
#include "core_vod/drevikvoddlthread.h"
#include "helper/quihelper.h"
#include "ipc/diskspacemonitor.h"
#include "toggleswitch.h"
#include "utils/devicefolder.h"

namespace {

QTimeEdit *makeTimeEdit(QWidget *parent, const char *name, const QTime &time)
{
    auto *edit = new QTimeEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumSize(100, 30);
    edit->setAlignment(Qt::AlignCenter);
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edit->setTime(time);
    return edit;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(100, 25);
    return button;
}

// The record's address field up to its terminating zero.
QString addressOf(const WyvDevSrchUserData &record)
{
    return QString::fromUtf8(record.address, int(strnlen(record.address, sizeof record.address)));
}

QVector<VodPieces::Span> spansOf(const QList<VodFragment> &fragments)
{
    QVector<VodPieces::Span> spans;
    spans.reserve(fragments.size());
    for (const VodFragment &f : fragments) {
        if (f.begin.isValid() && f.end.isValid()) {
            spans.append({f.begin.toSecsSinceEpoch(), f.end.toSecsSinceEpoch()});
        }
    }
    return spans;
}

}  // namespace

FrmVodDownload::FrmVodDownload(QWidget *parent) : QWidget(parent), downloadThread(new DrevikVodDLThread)
{
    buildForm();
    initForm();
    initSignalSlots();
    QMetaObject::connectSlotsByName(this);
}

FrmVodDownload::~FrmVodDownload()
{
    // Its end reports are queued to this panel and go with it unseen.
    downloadThread->stopDL();
    if (downloading) {
        AppData::RecordDownloading.exchange(false);
    }
    downloadThread.reset();
}

void FrmVodDownload::buildForm()
{
    setObjectName(QStringLiteral("FrmVodDownloadClass"));
    setWindowTitle(QStringLiteral("FrmVodDownload"));
    resize(1050, 682);
    setProperty("class", "shadow");

    auto *work = new QWidget(this);
    work->setObjectName(QStringLiteral("widgetWork"));
    work->setMaximumWidth(500);
    work->setProperty("class", "shadowWork");
    auto *box = new QWidget(work);
    box->setObjectName(QStringLiteral("widgetDownload"));
    box->setMaximumHeight(180);
    box->setProperty("class", "shadowWork");

    labTitle = new QLabel(tr("Download"), box);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    btnMenuClose = new QPushButton(box);
    btnMenuClose->setObjectName(QStringLiteral("btnMenuClose"));
    btnMenuClose->setFixedSize(20, 20);
    btnMenuClose->setProperty("class", "close");

    auto *labelBegin = new QLabel(tr("Begin time"), box);
    labelBegin->setObjectName(QStringLiteral("label"));
    auto *labelEnd = new QLabel(tr("End time"), box);
    labelEnd->setObjectName(QStringLiteral("label_2"));
    auto *labelAudio = new QLabel(tr("Audio"), box);
    labelAudio->setObjectName(QStringLiteral("label_3"));
    timeEditBegin = makeTimeEdit(box, "timeEditBegin", QTime(0, 0, 0));
    timeEditEnd = makeTimeEdit(box, "timeEditEnd", QTime(23, 59, 59));
    checkBoxAudio = new ToggleSwitch(box);
    checkBoxAudio->setObjectName(QStringLiteral("checkBoxAudio"));
    checkBoxAudio->setMinimumHeight(25);
    checkBoxAudio->setChecked(false);
    progressBarDownload = new QProgressBar(box);
    progressBarDownload->setObjectName(QStringLiteral("progressBarDownload"));
    progressBarDownload->setMaximumSize(150, 12);
    progressBarDownload->setRange(0, 100);
    progressBarDownload->setValue(0);
    btnStartDownload = makeButton(box, "btnStartDownload", tr("Start"));
    btnStopDownload = makeButton(box, "btnStopDownload", tr("Stop"));
    btnCancelDownload = makeButton(box, "btnCancelDownload", tr("Cancel"));

    auto *title = new QHBoxLayout;
    title->addWidget(labTitle, 1);
    title->addWidget(btnMenuClose);
    auto *fields = new QGridLayout;
    fields->addWidget(labelBegin, 0, 0);
    fields->addWidget(timeEditBegin, 0, 1);
    fields->addWidget(labelEnd, 0, 2);
    fields->addWidget(timeEditEnd, 0, 3);
    fields->addWidget(labelAudio, 1, 0);
    fields->addWidget(checkBoxAudio, 1, 1);
    fields->addWidget(progressBarDownload, 1, 2, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnStartDownload);
    buttons->addWidget(btnStopDownload);
    buttons->addWidget(btnCancelDownload);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->addLayout(title);
    boxLayout->addLayout(fields);
    boxLayout->addLayout(buttons);

    auto *workLayout = new QVBoxLayout(work);
    workLayout->setContentsMargins(0, 0, 0, 0);
    workLayout->addWidget(box);
    workLayout->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(work, 1);
}

void FrmVodDownload::initForm()
{
    setAttribute(Qt::WA_StyledBackground);
    labTitle->setProperty("form", "titleBar");
    QUIHelper::setSvgIcon(btnMenuClose, QStringLiteral(":/primary/mw_close.svg"));
    btnMenuClose->setIconSize(QSize(AppData::TitleIconSize - 1, AppData::TitleIconSize - 1));
    hide();
    btnStopDownload->setEnabled(false);
}

void FrmVodDownload::initSignalSlots()
{
    DrevikVodDLThread *thread = downloadThread.data();
    connect(thread, &AbstractVideoDLThread::sig_downloadStart, this, &FrmVodDownload::onDownloadStart,
            Qt::QueuedConnection);
    connect(thread, &AbstractVideoDLThread::sig_downloadFinsh, this, &FrmVodDownload::onDownloadFinsh,
            Qt::QueuedConnection);
    connect(thread, &AbstractVideoDLThread::sig_downloadPts, this, &FrmVodDownload::onDownloadPts,
            Qt::QueuedConnection);
    connect(thread, &AbstractVideoDLThread::sig_downloadErrConnExceedMax, this,
            &FrmVodDownload::onDownloadErrConnExceedMax, Qt::QueuedConnection);
    connect(thread, &AbstractVideoDLThread::sig_downloadError, this, &FrmVodDownload::onDownloadError,
            Qt::QueuedConnection);
    connect(DiskSpaceMonitor::Instance(), &DiskSpaceMonitor::sig_diskNoSpaceLeft, this,
            &FrmVodDownload::on_btnStopDownload_clicked);
    connect(AppEvent::Instance(), &AppEvent::sig_recordIntervalChanged, this, &FrmVodDownload::onRecordIntervalChanged,
            Qt::UniqueConnection);
}

void FrmVodDownload::setVodDownloadPara(const QSharedPointer<WyvNetDevice> &device, const QDate &date,
                                        const QList<VodFragment> &list)
{
    if (!device) {
        qCritical();
        return;
    }
    deviceAddress = addressOf(device->getUserData());
    day = date;
    fragments = list;
    downloadThread->bindDevice(device, 0);
}

void FrmVodDownload::stopAll()
{
    fragments.clear();
    downloadThread->stopDL();
}

void FrmVodDownload::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit sig_widgetHide();
}

void FrmVodDownload::on_btnMenuClose_clicked()
{
    hide();
}

void FrmVodDownload::on_btnCancelDownload_clicked()
{
    hide();
}

void FrmVodDownload::warnInvalidTime()
{
    QUIHelper::showMessageBoxWarning(tr("Alert"), tr("Please enter the valid time!"), 0, true);
}

void FrmVodDownload::on_btnStartDownload_clicked()
{
    const QTime begin = timeEditBegin->time();
    const QTime end = timeEditEnd->time();
    if (!(begin < end)) {
        warnInvalidTime();
        return;
    }
    const QDateTime from(day, begin, Qt::LocalTime);
    const QDateTime to(day, end, Qt::LocalTime);
    if (!from.isValid() || !to.isValid()) {
        warnInvalidTime();
        return;
    }
    pieces = VodPieces::build(from.toSecsSinceEpoch(), to.toSecsSinceEpoch(), spansOf(fragments));
    if (pieces.isEmpty()) {
        warnInvalidTime();
        return;
    }
    const SystemConfig config = AppData::systemConfig();
    QString savePath;
    if (!DeviceFolder::join(config.path.RecordPath, deviceAddress, &savePath)) {
        QUIHelper::showTipBox(tr("Record Download"), tr("Download fail"), false, true, 5);
        return;
    }
    downloadThread->setSaveInterval(config.time.SaveInterval * 60);
    downloadThread->setSavePath(savePath);
    downloadThread->setDateTime(from, to);
    downloadThread->setReadTimeout(3000);
    downloadThread->setSaveAudio(checkBoxAudio->isChecked());
    downloadThread->startDL();
    DiskSpaceMonitor *monitor = DiskSpaceMonitor::Instance();
    QMetaObject::invokeMethod(
        monitor, [monitor] { emit monitor->sig_diskSpaceDetect(); }, Qt::QueuedConnection);
}

void FrmVodDownload::on_btnStopDownload_clicked()
{
    downloadThread->stopDL();
}

void FrmVodDownload::setRunningControls(bool running)
{
    btnStartDownload->setEnabled(!running);
    timeEditBegin->setEnabled(!running);
    timeEditEnd->setEnabled(!running);
    checkBoxAudio->setEnabled(!running);
    btnStopDownload->setEnabled(running);
}

void FrmVodDownload::onDownloadStart()
{
    setRunningControls(true);
    progressBarDownload->setValue(0);
    downloading = true;
    AppData::RecordDownloading.exchange(true);
}

void FrmVodDownload::onDownloadPts(qlonglong time)
{
    const int progress = VodPieces::progressAt(time, day, pieces);
    if (progress >= 0) {
        progressBarDownload->setValue(progress);
    }
}

void FrmVodDownload::endDownload(const QString &tip)
{
    downloading = false;
    AppData::RecordDownloading.exchange(false);
    setRunningControls(false);
    QUIHelper::showTipBox(tr("Record Download"), tip, false, true, 5);
}

void FrmVodDownload::onDownloadFinsh(bool ok)
{
    if (ok) {
        progressBarDownload->setValue(100);
    }
    endDownload(ok ? tr("Download finish!") : tr("Download abort!"));
}

void FrmVodDownload::onDownloadErrConnExceedMax()
{
    endDownload(tr("ExceedConnLimit"));
}

void FrmVodDownload::onDownloadError()
{
    endDownload(tr("Download fail"));
}

void FrmVodDownload::onRecordIntervalChanged(int minute)
{
    downloadThread->setSaveInterval(minute * 60);
}
