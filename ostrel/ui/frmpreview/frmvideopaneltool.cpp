/*
 * Drives the tool bar of the video panel: layout choice, full screen, scale mode, stopping, patrol
 * and paging. Clicks from its push buttons arrive in one slot, which mostly turns them into
 * signals of AppEvent and IPCEvent and leaves the grid work to their receivers. The patrol look
 * follows the patrol signals, not the click, so a patrol started elsewhere shows here too. AppData
 * holds the layout count, first position and scale mode shared with the panel, and has to be
 * updated before the signals that make others read it.
 */
#include "frmvideopaneltool.h"

#include <QButtonGroup>
#include <QPushButton>

#include "app/appdata.h"
#include "app/appevent.h"
#include "db/userdbv2.h"
#include "helper/quihelper.h"
#include "ipc/ipcevent.h"
#include "ui_frmvideopaneltool.h"

namespace {

constexpr int kToolIcon = 23;
constexpr int kSmallIcon = 20;
constexpr int kPositions = AppData::MaxWindows;
constexpr int kSplashSeconds = 3;

// The values are stored in VideoScaleMode and sent with sig_videoScaleMode, so they must stay
// stable.
enum ScaleMode { SCALE_CUSTOM = 1, SCALE_PAVED = 2 };

// A repeated connect() is ignored instead of making a slot run twice. Qt can only detect this for
// member function slots, so a lambda must not be connected with it.
const auto kUnique = Qt::UniqueConnection;

// One window gives "0_1", any other count a leading 1, such as "1_16" for 16 windows.
QString layoutKey(int windows)
{
    return QStringLiteral("%1_%2").arg(windows == 1 ? 0 : 1).arg(windows);
}

int pageCount(int windows)
{
    // Rounds up so that a partly filled last page counts: 64 positions in pages of 9 give (64 + 8)
    // / 9 = 8. A count of 0 or less yields one page instead of a division by zero.
    return windows > 0 ? (kPositions + windows - 1) / windows : 1;
}

}  // namespace

FrmVideoPanelTool::FrmVideoPanelTool(QWidget *parent) : QWidget(parent), ui(new Ui::FrmVideoPanelToolClass)
{
    ui->setupUi(this);
    // Must exist before initForm(), which adds the layout buttons to it.
    layoutButtonGroup = new QButtonGroup(this);
    initForm();
    initSignalSlots();
}

FrmVideoPanelTool::~FrmVideoPanelTool()
{
    delete ui;
}

// The window count is read from the object name in the form: "btnChannel_16" gives 16. A layout
// button renamed without a number after the first underscore would give 0.
int FrmVideoPanelTool::windowsOf(const QObject *layoutButton)
{
    return layoutButton->objectName().section(QLatin1Char('_'), 1).toInt();
}

void FrmVideoPanelTool::setIcons()
{
    const struct {
        QAbstractButton *button;
        const char *file;
    } tools[] = {
        {ui->btnFull, ":/primary/fullscreen.svg"},
        {ui->btnCustomDisplay, ":/primary/custom_display.svg"},
        {ui->btnPavedDisplay, ":/primary/paved_display.svg"},
        {ui->btnStop, ":/primary/stop.svg"},
        {ui->btnStartPatrol, ":/primary/start_patrol.svg"},
        {ui->btnStopPatrol, ":/primary/stop_patrol.svg"},
    };
    for (const auto &tool : tools) {
        QUIHelper::setSvgIcon(tool.button, QLatin1String(tool.file), kToolIcon, kToolIcon, 0);
    }
    // The page buttons get a second icon for their disabled state, which they take on during a
    // patrol.
    QUIHelper::setSvgIcon(ui->btnPagePrev, QStringLiteral(":/primary/page-prev.svg"),
                          QStringLiteral(":/disabled/page-prev.svg"), kSmallIcon, kSmallIcon, 0);
    QUIHelper::setSvgIcon(ui->btnPageNext, QStringLiteral(":/primary/page-next.svg"),
                          QStringLiteral(":/disabled/page-next.svg"), kSmallIcon, kSmallIcon, 0);
}

void FrmVideoPanelTool::initForm()
{
    setAttribute(Qt::WA_StyledBackground);
    setIcons();

    // The button shown is the one that switches to the other mode, so the paved state offers the
    // custom button.
    const bool paved = AppData::backupRecovery().globalVideo.VideoScaleMode == SCALE_PAVED;
    ui->btnCustomDisplay->setVisible(paved);
    ui->btnPavedDisplay->setVisible(!paved);
    ui->btnStop->setVisible(true);
    ui->btnStopPatrol->setVisible(false);

    const QList<QAbstractButton *> tools = {ui->btnFull,        ui->btnCustomDisplay, ui->btnPavedDisplay,
                                            ui->btnStop,        ui->btnStartPatrol,   ui->btnStopPatrol,
                                            ui->btnPagePrev,    ui->btnPageNext};
    for (QAbstractButton *button : tools) {
        button->setProperty("form", QStringLiteral("toolBar"));
    }
    const QList<QAbstractButton *> layouts = {ui->btnChannel_1,  ui->btnChannel_4,  ui->btnChannel_6,
                                              ui->btnChannel_8,  ui->btnChannel_9,  ui->btnChannel_10,
                                              ui->btnChannel_13, ui->btnChannel_16, ui->btnChannel_25,
                                              ui->btnChannel_36, ui->btnChannel_49, ui->btnChannel_64};
    layoutButtonGroup->setExclusive(true);
    for (QAbstractButton *button : layouts) {
        // The same number picks the icon, so a new layout button needs both the name suffix and a
        // matching number icon in the resources.
        const int windows = windowsOf(button);
        QUIHelper::setSvgIcon(button, QStringLiteral(":/primary/number_%1.svg").arg(windows), kSmallIcon,
                              kSmallIcon, 0);
        button->setProperty("form", QStringLiteral("toolBar"));
        button->setCheckable(true);
        layoutButtonGroup->addButton(button);
    }

    // Reaches each push button in the form, so a new one needs no connect() of its own, only a
    // branch in buttonClicked().
    for (QPushButton *button : findChildren<QPushButton *>()) {
        connect(button, &QPushButton::clicked, this, &FrmVideoPanelTool::buttonClicked, kUnique);
    }

    for (QAbstractButton *button : layouts) {
        if (windowsOf(button) == AppData::LayoutCount) {
            // setChecked() does not emit clicked(), so marking the current layout does not request
            // a layout change. If no button has that count, none is marked.
            button->setChecked(true);
        }
    }

    // Has to stay the first item: index 0 is what the start button and onStartPatrolAll() take to
    // mean all devices.
    ui->comboBoxGroups->addItem(QIcon(), tr("All"));
    onUpdatePageNumber(1, pageCount(AppData::LayoutCount));
}

void FrmVideoPanelTool::initSignalSlots()
{
    IPCEvent *ipc = IPCEvent::Instance();
    AppEvent *app = AppEvent::Instance();
    connect(ipc, &IPCEvent::sig_startPatrolAll, this, &FrmVideoPanelTool::onStartPatrolAll, kUnique);
    connect(ipc, &IPCEvent::sig_stopPatrolAll, this, &FrmVideoPanelTool::onStopPatrolAll, kUnique);
    connect(ipc, &IPCEvent::sig_startPatrolGroup, this, &FrmVideoPanelTool::onStartPatrolGroup, kUnique);
    connect(ipc, &IPCEvent::sig_addGroup, this, &FrmVideoPanelTool::onAddGroup, kUnique);
    connect(ipc, &IPCEvent::sig_deleteGroup, this, &FrmVideoPanelTool::onDeleteGroup, kUnique);
    connect(ipc, &IPCEvent::sig_renameGroup, this, &FrmVideoPanelTool::onRenameGroup, kUnique);
    connect(app, &AppEvent::sig_updatePageNumber, this, &FrmVideoPanelTool::onUpdatePageNumber, kUnique);
}

// Goes back to page one of the current layout. AppData is written before the signal so that
// receivers already find the new values; unlike the scale mode, nothing is handed to UserDBV2
// here.
void FrmVideoPanelTool::showFirstPage()
{
    const QString key = layoutKey(AppData::LayoutCount);
    BackupRecovery backup = AppData::backupRecovery();
    backup.globalVideo.VideoType = key;
    AppData::setBackupRecovery(backup);
    AppData::LayoutFirst = 1;
    emit AppEvent::Instance()->sig_changeVideoPanelClicked(key, AppData::LayoutCount, 0);
}

void FrmVideoPanelTool::buttonClicked()
{
    QObject *button = sender();
    // sender() is null when the slot is called directly and not through a signal.
    if (!button) {
        return;
    }
    AppEvent *app = AppEvent::Instance();
    IPCEvent *ipc = IPCEvent::Instance();
    auto *layoutButton = qobject_cast<QAbstractButton *>(button);
    // Group membership decides, not the name, so only buttons registered in initForm() are read
    // for a window count.
    if (layoutButton && layoutButtonGroup->buttons().contains(layoutButton)) {
        const int windows = windowsOf(button);
        emit app->sig_changeVideoPanelClicked(layoutKey(windows), windows, 0);
    } else if (button == ui->btnFull) {
        emit app->sig_videoFullScreen(true);
        QUIHelper::showSplashInfo(tr("Press the key 'ESC' to exit the full screen"), AppData::FontPixelSize + 2, 0,
                                  kSplashSeconds, false, false);
    } else if (button == ui->btnCustomDisplay || button == ui->btnPavedDisplay) {
        const int mode = button == ui->btnCustomDisplay ? SCALE_CUSTOM : SCALE_PAVED;
        // After a click on the custom button, mode is 1: that button hides and the paved one takes
        // its place.
        ui->btnCustomDisplay->setVisible(mode == SCALE_PAVED);
        ui->btnPavedDisplay->setVisible(mode == SCALE_CUSTOM);
        BackupRecovery backup = AppData::backupRecovery();
        backup.globalVideo.VideoScaleMode = mode;
        AppData::setBackupRecovery(backup);
        UserDBV2::Instance()->updateBackupRecovery(backup);
        emit app->sig_videoScaleMode(mode);
    } else if (button == ui->btnStop) {
        // Previews are stopped first, then the patrol, and last the layout returns to its first
        // page.
        emit ipc->sig_stopPreviewAll(true);
        emit ipc->sig_stopPatrolAll();
        ui->btnStartPatrol->setVisible(true);
        showFirstPage();
    } else if (button == ui->btnStartPatrol) {
        // Comes before the start request because the panel's patrol takes its first index from
        // AppData::LayoutFirst.
        showFirstPage();
        if (ui->comboBoxGroups->currentIndex() == 0) {
            emit ipc->sig_startPatrolAll();
        } else {
            emit ipc->sig_startPatrolGroup(ui->comboBoxGroups->currentText());
        }
    } else if (button == ui->btnStopPatrol) {
        emit ipc->sig_stopPatrolAll();
    } else if (button == ui->btnPagePrev) {
        emit app->sig_videoPagePrev();
    } else if (button == ui->btnPageNext) {
        emit app->sig_videoPageNext();
    }
}

// ---- patrol state ----

void FrmVideoPanelTool::setPatrolShown(bool patrolling)
{
    // Group choice and paging are locked during a patrol, which turns the pages by itself; the
    // start and stop buttons are never shown together by this method.
    ui->btnStartPatrol->setVisible(!patrolling);
    ui->btnStopPatrol->setVisible(patrolling);
    ui->comboBoxGroups->setEnabled(!patrolling);
    ui->btnPagePrev->setEnabled(!patrolling);
    ui->btnPageNext->setEnabled(!patrolling);
}

void FrmVideoPanelTool::onStartPatrolAll()
{
    setPatrolShown(true);
    // Brings the list in line when the patrol was not started from this tool bar.
    ui->comboBoxGroups->setCurrentIndex(0);
}

void FrmVideoPanelTool::onStopPatrolAll()
{
    setPatrolShown(false);
}

void FrmVideoPanelTool::onStartPatrolGroup(QString group)
{
    setPatrolShown(true);
    // An unknown name leaves the shown item as it is rather than blanking it.
    const int index = ui->comboBoxGroups->findText(group, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        ui->comboBoxGroups->setCurrentIndex(index);
    }
}

// ---- groups, matched by their shown text ----

void FrmVideoPanelTool::onAddGroup(QString name)
{
    // The text is the only key of a group here, so a name already listed is not added twice. Names
    // differing only in case count as two groups.
    if (ui->comboBoxGroups->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        ui->comboBoxGroups->addItem(QIcon(), name);
    }
}

void FrmVideoPanelTool::onDeleteGroup(QString name)
{
    const int index = ui->comboBoxGroups->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        ui->comboBoxGroups->removeItem(index);
    }
}

void FrmVideoPanelTool::onRenameGroup(QString oldName, QString newName)
{
    const int index = ui->comboBoxGroups->findText(oldName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        // Changes the text in place, so the item keeps its index and stays selected if it was,
        // even during a patrol of that group.
        ui->comboBoxGroups->setItemText(index, newName);
    }
}

void FrmVideoPanelTool::onUpdatePageNumber(int page, int pages)
{
    // Shown as received, with pages counted from 1: page 2 of 4 reads "2/4".
    ui->labelPage->setText(QStringLiteral("%1/%2").arg(page).arg(pages));
}
