/*
 * Runs the main window. The constructor builds form, pages, menus and navigation row, wires the
 * application's signals to slots here, and leaves the restore of stored devices to a timer. A
 * navigation button and its page are matched purely by position, so initWidget and initNav must
 * leave out the same entries for a platform login. AppData carries the state shared with other
 * windows, such as the maximised and full-screen flags, and closeEvent is where video, playback,
 * schedule and disk watching stop.
 */
#include "frmvideosystem.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/appdata.h"
#include "app/appevent.h"
#include "app/appinit.h"
#include "db/ostreldb.h"
#include "framelesswidget.h"
#include "frmmismatch.h"
#include "frmvideosystem_form.h"
#include "helper/quihelper.h"
#include "ipc/diskspacemonitor.h"
#include "ipc/ipcevent.h"
#include "other/cpuusage.h"
#include "ostrel/power/powerevents.h"
#include "presk/toolota.h"
#include "storeddevicesrestore.h"
#include "tarvlog/logger.h"
#include "ui/frmdevmgr/frmclass.h"
#include "ui/frmdevmgr/frmdevmgr.h"
#include "ui/frmpreview/frmvideopreview.h"
#include "ui/frmrecordschedule/frmrecordschedule.h"
#include "ui/frmvod/frmvod.h"
#include "ui/settings/frmconfig.h"
#include "versionnotice.h"
#include "watchdoglink.h"
#include "windowpowerlink.h"

namespace {

constexpr int kInitOthersDelayMs = 300;
constexpr int kMismatchWidthChinese = 450;

const char kIconMaximize[] = ":/primary/mw_maximize.svg";
const char kIconNormal[] = ":/primary/mw_normal.svg";

void setTitleBarForm(QWidget *widget)
{
    // A dynamic property that style sheet selectors can match. Qt does not re-evaluate such
    // selectors when the property changes later, so it is set while the widget is being built.
    widget->setProperty("form", QStringLiteral("titleBar"));
}

}  // namespace

// The order of the steps matters. The form must exist before anything touches `ui`, and initWidget
// must precede initNav, whose first click already switches the page stack. The links come last
// because their callbacks use the pages: the watchdog callback closes the window, and closeEvent
// works on videoPreview and vod.
FrmVideoSystem::FrmVideoSystem(QWidget *parent, OstrelDb *db)
    : QWidget(parent), ui(new Ui::FrmVideoSystemClass), db(db ? db : OstrelDb::Instance())
{
    ui->setupUi(this);
    initForm();
    initWidget();
    initMenu();
    initNav();
    initSignalSlots();
    initTray();
    initPowerLink();
    initDiskMonitor();
    // With `this` as the timer's context, the call is dropped if the window is destroyed within
    // the 300 ms.
    QTimer::singleShot(kInitOthersDelayMs, this, &FrmVideoSystem::initOthers);
}

// Defined here and not in the header, because the unique_ptr to the form needs the complete form
// class to delete it, and the header only declares that class.
FrmVideoSystem::~FrmVideoSystem()
{
    // Later dialogs must not centre on a window that is gone.
    if (QUIHelper::centerBaseForm == this) {
        QUIHelper::centerBaseForm = nullptr;
    }
}

void FrmVideoSystem::initForm()
{
    setTitleBarForm(ui->widgetTop);
    // Double clicks on the title bar arrive in eventFilter, which toggles the maximised state.
    ui->widgetTop->installEventFilter(this);

    setWindowIcon(QIcon(QStringLiteral(":/image/ostrel.svg")));
    setWindowTitle(AppData::ProductWord);
    ui->labLogoImage->setVisible(false);
    ui->labTitle->setStyleSheet(QStringLiteral("QLabel {font-size: %1px;}").arg(AppData::FontPixelSize + 18));
    ui->labTitle->setText(AppData::ProductWord);

    const int icon = AppData::TitleIconSize;
    const int edge = Ui::FrmVideoSystemClass::kButtonSize;
    ui->btnMenuMore->setToolTip(tr("More"));
    QUIHelper::setSvgIcon(ui->btnMenuMore, QStringLiteral(":/primary/mw_menu.svg"), edge, edge, icon);
    QUIHelper::setSvgIcon(ui->btnMenuAccount, QStringLiteral(":/primary/downarrow.svg"), edge, edge, 17);
    ui->btnMenuMin->setToolTip(tr("Minimize"));
    QUIHelper::setSvgIcon(ui->btnMenuMin, QStringLiteral(":/primary/mw_minimize.svg"), edge, edge, icon);
    setMaxButton(false);
    ui->btnMenuClose->setToolTip(tr("Close"));
    QUIHelper::setSvgIcon(ui->btnMenuClose, QStringLiteral(":/primary/mw_close.svg"), edge, edge, icon);
    ui->btnMenuClose->setProperty("class", QStringLiteral("close"));
    // The casts give the list one element type; it mixes push buttons with a label, and the loop
    // could not deduce a common type by itself.
    for (QWidget *w : {static_cast<QWidget *>(ui->btnMenuMore), static_cast<QWidget *>(ui->btnMenuMin),
                       static_cast<QWidget *>(ui->btnMenuMax), static_cast<QWidget *>(ui->btnMenuClose),
                       static_cast<QWidget *>(ui->btnMenuAccount), static_cast<QWidget *>(ui->labelAccount)}) {
        setTitleBarForm(w);
    }
    // Both open their menus on a click; the arrow of a menu button would
    // only crowd the icon.
    for (QPushButton *menuButton : {ui->btnMenuMore, ui->btnMenuAccount}) {
        menuButton->setStyleSheet(QStringLiteral("QPushButton::menu-indicator {image: none; width: 0px;}"));
    }
    ui->labTips->setProperty("class", QStringLiteral("warning"));
    ui->labTips->setLayoutDirection(Qt::RightToLeft);
    ui->labTips->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    ui->labelAccount->setText(AppData::LoginMethod == 1 ? AppData::platformUser().UserName
                                                        : AppData::localUser().UserName);
    ui->btnMenuAccount->adjustSize();

    // The start size is also the minimum, so the window never gets smaller than its designed
    // layout; the desktop size is the upper limit.
    resize(AppData::MainWidth, AppData::MainHeight);
    setMinimumSize(AppData::MainWidth, AppData::MainHeight);
    setMaximumSize(QUIHelper::deskSize());

    QUIHelper::centerBaseForm = this;
    QUIHelper::setFramelessForm(this, false, false, true, false);
    // From here on setMaxButton also switches dragging. Resizing by the edges stays off, and
    // showEvent sets that again at each show.
    frameless = new FramelessWidget(this);
    frameless->setWidget(this);
    frameless->setTitleBar(ui->widgetTop);
    frameless->setResizeEnable(false);
}

// The order of the addWidget calls defines the page indexes that buttonClicked uses. A local login
// (0) gets preview 0, devices 1, playback 2, schedule 3, settings 4; a platform login (1) gets
// preview 0, playback 1, settings 2. Without a local login recordSchedule stays null, so its users
// have to test it. The stack becomes the parent of each page and deletes it.
void FrmVideoSystem::initWidget()
{
    stackedWidget = new QStackedWidget(ui->verticalWidget);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    ui->verticalWidget->setProperty("form", QStringLiteral("context"));
    ui->verticalWidget->layout()->addWidget(stackedWidget);

    const bool local = AppData::LoginMethod == 0;
    videoPreview = new FrmVideoPreview;
    stackedWidget->addWidget(videoPreview);
    if (local) {
        stackedWidget->addWidget(new FrmDevMgr);
    }
    vod = new FrmVod;
    stackedWidget->addWidget(vod);
    if (local) {
        recordSchedule = new FrmRecordSchedule;
        stackedWidget->addWidget(recordSchedule);
    }
    stackedWidget->addWidget(new FrmConfig);
}

// Builds one button per page, in the order of initWidget. Entries whose `platform` flag is false
// are skipped for a platform login, which keeps button index and page index equal. A new page
// needs an entry at the same position here and the same login condition there.
void FrmVideoSystem::initNav()
{
    struct Nav {
        const char *name;
        QString text;
        const char *icon;
        bool platform;
    };
    const Nav navs[] = {
        {"btnPreview", tr("Video Preview"), ":/primary/nav_videopreview.svg", true},
        {"btnDevMgr", tr("Device Manage"), ":/primary/nav_ipcmanage.svg", false},
        {"btnPlayback", tr("Playback"), ":/primary/playback.svg", true},
        {"btnRecord", tr("Record Schedule"), ":/primary/nav_record_schedule.svg", false},
        {"btnSettings", tr("System Settings"), ":/primary/nav_settings.svg", true},
    };
    const bool platform = AppData::LoginMethod == 1;
    const int size = AppData::NavigationIconSize;
    for (const Nav &nav : navs) {
        if (platform && !nav.platform) {
            continue;
        }
        auto *btn = new QToolButton(ui->widgetTop);
        btn->setObjectName(QString::fromLatin1(nav.name));
        btn->setText(nav.text);
        setTitleBarForm(btn);
        btn->setProperty("class", QStringLiteral("topNav"));
        btn->setCheckable(true);
        QUIHelper::setSvgIcon(btn, QString::fromLatin1(nav.icon), size, size, size);
        btn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        btn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        connect(btn, &QToolButton::clicked, this, &FrmVideoSystem::buttonClicked);
        ui->layoutNav->addWidget(btn);
        btns << btn;
    }
    // The stretch takes the spare width, so the buttons stay together at the left.
    ui->layoutNav->addStretch();
    // The first entry is present for both logins, so the list is not empty here. click() toggles a
    // checkable button and thereby unchecks it again; buttonClicked, called by the same click,
    // sets the check back and shows page 0.
    btns.first()->setChecked(true);
    btns.first()->click();
}

// Works through sender(): if that is not one of the navigation buttons, the lookup gives -1 and
// the page stays as it is.
void FrmVideoSystem::buttonClicked()
{
    auto *sender = qobject_cast<QToolButton *>(this->sender());
    const int index = btns.indexOf(sender);
    if (index < 0) {
        return;
    }
    stackedWidget->setCurrentIndex(index);
    // The buttons are in no exclusive group, so the check is set by hand. A click on the button of
    // the current page has just unchecked it, and this loop checks it again.
    for (QToolButton *btn : btns) {
        btn->setChecked(btn == sender);
    }
}

void FrmVideoSystem::initSignalSlots()
{
    AppEvent *app = AppEvent::Instance();
    connect(AppInit::Instance(), &AppInit::keyPressed, this, &FrmVideoSystem::onKeyPressed, Qt::UniqueConnection);
    connect(app, &AppEvent::sig_videoFullScreen, this, &FrmVideoSystem::slot_videoFullScreen);
    connect(ToolOTA::Instance(), &ToolOTA::sig_lastestVersionNotify, this,
            &FrmVideoSystem::slot_receiveLastestVersion);
    connect(app, &AppEvent::sig_mismatchFwToolVersion, this, &FrmVideoSystem::onMismatchFwToolVersion,
            Qt::UniqueConnection);
    // logout and changeLanguage emit this signal to close the window before they end the event
    // loop.
    connect(app, &AppEvent::sig_exitProgram, this, &QWidget::close);
    // Only a platform login has a session that can expire here; a local login is not connected.
    if (AppData::LoginMethod == 1) {
        connect(app, &AppEvent::sig_loginTimeout, this, &FrmVideoSystem::onLoginTimeout, Qt::UniqueConnection);
    }
    connect(app, &AppEvent::sig_npcapStartupException, this, &FrmVideoSystem::onBroadcastSearchException);
    connect(app, &AppEvent::sig_qorvUseragentException, this, &FrmVideoSystem::onPlatformServiceException);
    connect(CpuUsage::Instance(), &CpuUsage::sig_reportCpuUsage, this, &FrmVideoSystem::slot_cpuUsage);
    // Playback's full-screen signal shares the slot of the preview's, so both hide the title bar
    // and restore the window in the same way.
    connect(app, &AppEvent::sig_vodVideoFullScreen, this, &FrmVideoSystem::slot_videoFullScreen);
}

// Sets up the watchdog link. Its callback ends the client through onWatchdogGone, and the link's
// socket is kept for watchdogSocket().
void FrmVideoSystem::initTray()
{
    auto *link = new WatchdogLink(this, AppData::ServerName, [this] { onWatchdogGone(); });
    localSocket = link->socket();
}

void FrmVideoSystem::initPowerLink()
{
    // The system bus; without one the link still follows the window's states.
    auto *power = new PowerEvents(QString(), this);
    // The callback looks at the current page when it runs, not when it is set up, so the preview
    // is refreshed only while it is the page on show.
    new WindowPowerLink(this, power, [this] {
        if (stackedWidget->currentWidget() == videoPreview) {
            videoPreview->refreshPreviewVisible(true);
        }
    });
}

void FrmVideoSystem::initDiskMonitor()
{
    // Started here and stopped in closeEvent; both go through the one shared instance.
    DiskSpaceMonitor *monitor = DiskSpaceMonitor::Instance();
    monitor->start();
    connect(monitor, &DiskSpaceMonitor::sig_diskNoSpaceLeft, this, &FrmVideoSystem::onDiskNoSpaceLeft,
            Qt::UniqueConnection);
}

void FrmVideoSystem::initOthers()
{
    StoredDevicesRestore().run();
}

// The double click is acted on but not consumed: the event goes on to the base class, and the
// title bar still receives it.
bool FrmVideoSystem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->widgetTop && event->type() == QEvent::MouseButtonDblClick) {
        on_btnMenuMax_clicked();
    }
    return QWidget::eventFilter(watched, event);
}

// Adapts button and dragging to a state but does not change the window itself; callers do that. A
// maximised window shows the restore icon and cannot be dragged.
void FrmVideoSystem::setMaxButton(bool maximized)
{
    const int edge = Ui::FrmVideoSystemClass::kButtonSize;
    QUIHelper::setSvgIcon(ui->btnMenuMax, QString::fromLatin1(maximized ? kIconNormal : kIconMaximize), edge, edge,
                          AppData::TitleIconSize);
    ui->btnMenuMax->setToolTip(maximized ? tr("Normal") : tr("Maximize"));
    // Null during the first call, which initForm makes before it creates the helper.
    if (frameless) {
        frameless->setMoveEnable(!maximized);
    }
}

// Bound to the button by its name and also called for a double click on the title bar.
void FrmVideoSystem::on_btnMenuMax_clicked()
{
    if (isMaximized()) {
        setMaxButton(false);
        QUIHelper::showFormNormal(this, AppData::MainWidth, AppData::MainHeight);
    } else {
        setMaxButton(true);
        showMaximized();
    }
    // Remembered for slot_videoFullScreen, which needs it to choose the state to return to after
    // full screen.
    AppData::Maximized = isMaximized();
}

void FrmVideoSystem::showEvent(QShowEvent *event)
{
    // The window can be shown in a state that the maximise button did not set, so icon and
    // dragging are matched to the real state at each show.
    setMaxButton(isMaximized());
    frameless->setResizeEnable(false);
    setAttribute(Qt::WA_Mapped);
    QWidget::showEvent(event);
}

void FrmVideoSystem::on_btnMenuMin_clicked()
{
    // WindowPowerLink announces every minimise once, this one included.
    showMinimized();
}

// The question belongs to this button alone. closeEvent asks nothing, so the endings that call
// close() directly are not held up by it.
void FrmVideoSystem::on_btnMenuClose_clicked()
{
    if (QUIHelper::showMessageBoxQuestion(tr("Confirm"), tr("Are you sure you want to exit the program ?"))
        == QMessageBox::Yes) {
        close();
    }
}

void FrmVideoSystem::slot_videoFullScreen(bool full)
{
    // Painting is off while title bar and window state change, so the steps between do not show;
    // it must be switched on again at the end.
    setUpdatesEnabled(false);
    AppData::FullScreen = full;
    ui->widgetTop->setVisible(!full);
    if (full) {
        // Going full screen drops Qt's maximised state. A window that was maximised is therefore
        // brought back by AppData::Maximized: true leads to showMaximized(), false to
        // showNormal().
        showFullScreen();
    } else if (AppData::Maximized) {
        showMaximized();
    } else {
        showNormal();
    }
    setUpdatesEnabled(true);
}

void FrmVideoSystem::onKeyPressed(QString key)
{
    if (key == QLatin1String("esc")) {
        // Escape leaves full screen for preview and playback alike, without asking which is
        // active. Both signals reach slot_videoFullScreen, so it runs twice with false.
        emit AppEvent::Instance()->sig_videoFullScreen(false);
        emit AppEvent::Instance()->sig_vodVideoFullScreen(false);
    }
}

void FrmVideoSystem::slot_receiveLastestVersion(QString version, bool active)
{
    // Created at the first notice and reused for later ones, so they all go to one object.
    if (!versionNotice) {
        versionNotice = new VersionNotice(this);
    }
    versionNotice->receive(version, active);
}

void FrmVideoSystem::onMismatchFwToolVersion()
{
    FrmClass<FrmMismatch> shell(this);
    QUIWidgetData data;
    data.title = tr("Alert");
    shell.setWidgetData(data);
    // Language 0 is Chinese, the first entry of the language menu; other languages keep the
    // dialog's own width.
    if (AppData::Language == 0) {
        shell.setFixedWidth(kMismatchWidthChinese);
    }
    shell.exec();
}

// Both loads are fractions: 0.123 is shown as 12.3. The client's own load comes first in the text
// although it is the second parameter. The texts go into a single arg() call, so a percent sign
// inside one is not taken for a placeholder.
void FrmVideoSystem::slot_cpuUsage(double sysCpu, double procCpu)
{
    ui->labTips->setText(tr("%1 CPU %2%, SYSTEM CPU %3%")
                             .arg(AppData::ProductWord, QString::number(procCpu * 100, 'f', 1),
                                  QString::number(sysCpu * 100, 'f', 1)));
}

void FrmVideoSystem::onDiskNoSpaceLeft()
{
    // Sent before the message, so that stopping does not wait for the user to answer it.
    emit IPCEvent::Instance()->sig_stopRecordAll();
    QUIHelper::showMessageBoxWarning(tr("Alert"), tr("Insufficient disk space. Stopping recording and downloading."),
                                     0, true);
}

// Runs for each way of closing and never refuses. The schedule page is null after a platform
// login.
void FrmVideoSystem::closeEvent(QCloseEvent *event)
{
    videoPreview->closeAllVideo();
    vod->stopAll();
    if (recordSchedule) {
        recordSchedule->stopSchedule();
    }
    DiskSpaceMonitor::Instance()->stop();
    QWidget::closeEvent(event);
}

bool FrmVideoSystem::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(eventType)
    Q_UNUSED(message)
    Q_UNUSED(result)
    return false;
}
