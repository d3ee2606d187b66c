#include "frmvod.h"

#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QComboBox>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "app/appdata.h"
#include "app/appevent.h"
#include "core_common/wyvmessagepara.h"
#include "core_facade/wyvnetdevice.h"
#include "core_videobase/meltraclock.h"
#include "frmvod_log.h"
#include "frmvodform.h"
#include "frmvoddownload.h"
#include "frmvodvideo.h"
#include "helper/quihelper.h"
#include "ipc/diskspacemonitor.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "loading.h"
#include "timebarplot.h"
#include "vodtimeline.h"
#include "wyvcalendarwidget.h"

namespace {

// As the live view's tool bar draws its icons.
constexpr int kToolIconSize = 23;

}  // namespace

FrmVod::FrmVod(QWidget *parent) : QWidget(parent), ui(std::make_unique<FrmVodForm>())
{
    ui->setupUi(this);
    ui->comboBoxRate->setCurrentIndex(0);
    initForm();
    initTimerRuler();
    initWidgets();
    initSignalSlots();
    connect(DiskSpaceMonitor::Instance(), &DiskSpaceMonitor::sig_diskNoSpaceLeft, this,
            &FrmVod::on_btnVodStopRecord_clicked);
    QMetaObject::connectSlotsByName(this);
}

FrmVod::~FrmVod()
{
    // The panel goes with the page's children, after this object is no
    // longer a page: its hide notice must not reach it.
    disconnect(vodDownload, nullptr, this, nullptr);
    // The shared busy indicator must not go down with the column it covers,
    // nor stay the toolkit's centring base.
    if (Loading::Instance()->parentWidget() == ui->widgetLeft) {
        QUIHelper::hideLoadingMovie();
    }
    if (QUIHelper::centerBaseForm == ui->widgetLeft) {
        QUIHelper::centerBaseForm = nullptr;
    }
}

void FrmVod::stopAll()
{
    vodVideo->stop();
    vodDownload->stopAll();
}

void FrmVod::setToolIcons()
{
    // Resume continues a paused play: the play icon.
    const struct {
        QPushButton *button;
        const char *file;
    } icons[] = {
        {ui->btnVodFullscreen, "fullscreen.svg"},      {ui->btnVodPavedDisplay, "paved_display.svg"},
        {ui->btnVodCustomDisplay, "custom_display.svg"}, {ui->btnVodDownload, "vod_download.svg"},
        {ui->btnVodPlay, "vod_play.svg"},              {ui->btnVodPause, "vod_pause.svg"},
        {ui->btnVodResume, "vod_play.svg"},            {ui->btnVodStop, "stop.svg"},
        {ui->btnVodSnapshot, "vod_snapshot.svg"},      {ui->btnVodStartRecord, "vod_record_start.svg"},
        {ui->btnVodStopRecord, "vod_record_stop.svg"}, {ui->btnVodVolume, "vod_volume.svg"},
        {ui->btnVodVolumeMuted, "vod_mute.svg"},
    };
    for (const auto &icon : icons) {
        icon.button->setIcon(QIcon(QStringLiteral(":/primary/") + QLatin1String(icon.file)));
        icon.button->setIconSize(QSize(kToolIconSize, kToolIconSize));
    }
}

void FrmVod::initForm()
{
    const QList<QWidget *> toolBar = {ui->btnVodFullscreen, ui->btnVodPavedDisplay, ui->btnVodCustomDisplay,
                                      ui->btnVodDownload,   ui->btnVodPlay,         ui->btnVodPause,
                                      ui->btnVodResume,     ui->btnVodStop,         ui->btnVodSnapshot,
                                      ui->btnVodStartRecord, ui->btnVodStopRecord,  ui->btnVodVolume,
                                      ui->btnVodVolumeMuted};
    for (QWidget *w : toolBar) {
        w->setProperty("form", QStringLiteral("toolBar"));
    }
    ui->treeWidget->setProperty("form", QStringLiteral("context"));
    setToolIcons();

    ui->btnVodCustomDisplay->setVisible(false);
    ui->btnVodVolumeMuted->setVisible(false);
    ui->btnVodPause->setVisible(false);
    ui->btnVodResume->setVisible(false);
    ui->btnVodStopRecord->setVisible(false);
    ui->btnVodStop->setEnabled(false);
    ui->btnVodStartRecord->setEnabled(false);
    ui->btnVodSnapshot->setEnabled(false);
    ui->horSliderVolume->setValue(100);
    const bool paved = AppData::backupRecovery().globalVideo.VideoScaleMode == 2;
    ui->btnVodCustomDisplay->setVisible(paved);
    ui->btnVodPavedDisplay->setVisible(!paved);
    ui->widgetTool->setEnabled(false);
    if (AppData::LoginMethod == 1) {
        ui->btnVodDownload->setVisible(false);
    }

    ui->treeWidget->setAnimated(false);
    ui->treeWidget->setDragEnabled(true);
    ui->treeWidget->clear();

    calendar = new WyvCalendarWidget;
    calendar->setDateSignColor(QColor(AppData::FocusColor));
    calendar->setSelectedDateColor(QColor(AppData::BusyColor), QColor(AppData::CalendarSelectedTextColor));
    const bool english = AppData::Language == 1;
    calendar->setLocale(english ? QLocale(QLocale::English) : QLocale(QLocale::Chinese));
    calendar->setFirstDayOfWeek(english ? Qt::Sunday : Qt::Monday);
    QTextCharFormat weekend = calendar->weekdayTextFormat(Qt::Saturday);
    weekend.setBackground(QBrush(QColor(AppData::PlaybackBackgroundColor)));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The popup first: a calendar set before it is refused.
    ui->dateEdit->setCalendarPopup(true);
    ui->dateEdit->setCalendarWidget(calendar);
    ui->dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ui->dateEdit->setDate(MeltraClock::today());
    ui->dateEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    ui->dateEdit->setFocusPolicy(Qt::NoFocus);
    ui->dateEdit->installEventFilter(this);

    btnClearSearch = new QToolButton(ui->lineEditSrch);
    btnClearSearch->setProperty("func", QStringLiteral("clear"));
    btnClearSearch->setProperty("name", QStringLiteral("tbtnFilterClose"));
    btnClearSearch->setToolTip(tr("Clear"));
    btnClearSearch->setCursor(Qt::ArrowCursor);
    auto *searchLayout = new QHBoxLayout(ui->lineEditSrch);
    searchLayout->setSpacing(0);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->addWidget(btnClearSearch, 0, Qt::AlignRight | Qt::AlignVCenter);
    btnClearSearch->setVisible(false);
}

void FrmVod::initTimerRuler()
{
    TimeBarPlot *bar = ui->timeBar;
    bar->setZoomEnabled(true);
    bar->setDragEnabled(true);
    bar->setYAxisHeight(4);
    bar->setBackground(QBrush(QColor(AppData::PlaybackBackgroundColor)));
    bar->setMargins(QMargins(0, 0, 0, 20));
    bar->setCursorValue(0);
    bar->setCursorVisible(true);
    bar->resetShowRange();
    bar->replot();
}

void FrmVod::initWidgets()
{
    vodVideo = new FrmVodVideo(ui->gridWidget);
    ui->gridWidget->layout()->addWidget(vodVideo);
    vodDownload = new FrmVodDownload(this);
    vodDownload->setVisible(false);
}

void FrmVod::initSignalSlots()
{
    IPCEvent *hub = IPCEvent::Instance();
    connect(hub, &IPCEvent::sig_addDevice, this, &FrmVod::onAddDeviceListTree);
    connect(hub, &IPCEvent::sig_removeDevice, this, &FrmVod::onDeleteDeviceListTree);
    connect(hub, &IPCEvent::sig_deviceStatusChaned, this, &FrmVod::onDeviceStatusChaned);
    connect(hub, &IPCEvent::sig_devicePreviewChanged, this, &FrmVod::onDeviceStatusChaned);
    connect(hub, &IPCEvent::sig_switchDevGroup, this, &FrmVod::onSwitchDevGroup);
    connect(hub, &IPCEvent::sig_deviceNameChanged, this, &FrmVod::onDeviceNameChaned);
    connect(hub, &IPCEvent::sig_addGroup, this, &FrmVod::onAddGroup);
    connect(hub, &IPCEvent::sig_deleteGroup, this, &FrmVod::onDeleteGroup);
    connect(hub, &IPCEvent::sig_renameGroup, this, &FrmVod::onRenameGroup);
    connect(ui->treeWidget, &QTreeWidget::itemChanged, this, &FrmVod::onTreeItemChanged);
    connect(btnClearSearch, &QToolButton::clicked, this, &FrmVod::onBtnClearSearch);
    connect(hub, &IPCEvent::sig_vodQueryMonth, this, &FrmVod::onVodQueryMonth);
    connect(hub, &IPCEvent::sig_vodQueryDay, this, &FrmVod::onVodQueryDay);
    connect(vodVideo, &FrmVodVideo::sig_receivePosition, this, &FrmVod::onDrawRulerCursor);
    connect(vodVideo, &FrmVodVideo::sig_receivePlayStart, this, &FrmVod::onReceivePlayStart);
    connect(vodVideo, &FrmVodVideo::sig_receivePlayFinsh, this, &FrmVod::onReceivePlayFinsh);
    connect(vodVideo, &FrmVodVideo::sig_connExceedMax, this, &FrmVod::onConnExceedMax);
    connect(vodVideo, &FrmVodVideo::sig_otherError, this, &FrmVod::onOtherError);
    connect(calendar, &QCalendarWidget::currentPageChanged, this, &FrmVod::onCalendarCurrentPageChanged);
    connect(calendar, &QCalendarWidget::clicked, this, &FrmVod::onCalendarClicked);
    connect(ui->timeBar, &TimeBarPlot::sig_cursorValueChanged, this, &FrmVod::onRulerCursorValueChanged);
    AppEvent *app = AppEvent::Instance();
    connect(app, &AppEvent::sig_drawTimeRuler, this, &FrmVod::onDrawTimeRuler);
    connect(app, &AppEvent::sig_clearTimeRuler, this, &FrmVod::onClearTimeRuler);
    connect(app, &AppEvent::sig_updateTimeRuler, this, &FrmVod::onUpdateTimeRuler);
    connect(app, &AppEvent::sig_vodVideoFullScreen, this, &FrmVod::onVodVideoFullScreen);
    connect(vodDownload, &FrmVodDownload::sig_widgetHide, this, [this] {
        // One pixel wider and straight back: the video surface is laid out again.
        const QSize size = vodVideo->size();
        vodVideo->resize(size.width() + 1, size.height());
        vodVideo->resize(size);
    });
}

bool FrmVod::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->dateEdit && event->type() == QEvent::MouseButtonPress) {
        return dateBoxPressed();
    }
    return QWidget::eventFilter(watched, event);
}

// True swallows the press, so the calendar stays closed.
bool FrmVod::dateBoxPressed()
{
    QString sn;
    if (!getCheckedDevice(&sn)) {
        resetVod();
        QUIHelper::showMessageBoxWarning(tr("Alert"), tr("Please select device!"), 0, true);
        return true;
    }
    const int status = IPCHelper::getDeviceConnectStatus(sn);
    if (status == WyvChannelStatus::ConnectSucceed) {
        const QDate date = ui->dateEdit->date();
        queryMonth(sn, date.year(), date.month());
        return false;
    }
    resetVod();
    const QString text = AppData::LoginMethod == 1 && IPCHelper::isCloudDeviceOffline(sn)
                             ? tr("DeviceOffline")
                             : IPCHelper::getChannelStatusText(status);
    QUIHelper::showMessageBoxWarning(tr("Alert"), text, 0, true);
    return true;
}

void FrmVod::resizeEvent(QResizeEvent *event)
{
    vodDownload->resize(size());
    QWidget::resizeEvent(event);
}

void FrmVod::queryMonth(const QString &sn, int year, int month)
{
    const quint32 id = quint32(++queryCounter);
    monthQueryId = id;
    VodQueryMonth query;
    query.queryId = id;
    query.year = year;
    query.month = month;
    emit IPCEvent::Instance()->sig_sendCommand(CMD_VOD_QUERY_MONTH, QVariant(sn), QVariant(int(0)),
                                               QVariant::fromValue(query));
}

void FrmVod::onVodQueryMonth(QString sn, uint queryId, int year, int month, int days)
{
    QString checked;
    if (!getCheckedDevice(&checked) || checked != sn) {
        resetVod();
        return;
    }
    if (queryId != monthQueryId) {
        return;
    }
    const quint32 shown = VodTimeline::visibleDays(quint32(days), year, month, MeltraClock::today());
    calendar->setDateSigns(year, month, int(shown));
    calendar->update();
}

void FrmVod::onCalendarCurrentPageChanged(int year, int month)
{
    QString sn;
    if (getCheckedDevice(&sn) && IPCHelper::getDeviceConnectStatus(sn) == WyvChannelStatus::ConnectSucceed) {
        queryMonth(sn, year, month);
    }
}

void FrmVod::onCalendarClicked()
{
    resetVod();
    const QDate date = calendar->selectedDate();
    if (date.isValid()) {
        queryDay(date);
    }
}

void FrmVod::resetVod()
{
    on_btnVodStop_clicked();
    fragments.clear();
    emit AppEvent::Instance()->sig_clearTimeRuler();
    emit AppEvent::Instance()->sig_updateTimeRuler();
    ui->widgetTool->setEnabled(false);
    // A day answer dropped by this reset must not leave the date box stuck.
    releaseDateBox();
}
