// The main window on real pages and databases, offscreen: the pages and
// navigation of each login method, the title bar's form, the account and
// main menus, the auto-login toggle through the password check, title bar
// double clicks, full screen and "esc", the CPU text, the disk-full stop,
// the close sequence and the restore of the previous run.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "app/appevent.h"
#include "app/appinit.h"
#include "frmvideosystem_testing.h"
#include "helper/quihelper.h"
#include "ipc/ipcevent.h"
#include "other/cpuusage.h"
#include "presk/toolota.h"
#include "support/boxanswerer.h"
#include "support/qtprinters.h"
#include "support/signalrecorder.h"
#include "ui/frmpreview/frmvideopreview.h"
#include "ui/frmrecordschedule/frmrecordschedule.h"
#include "ui/frmvideosystem/storeddevicesrestore.h"
#include "ui/frmvod/frmvod.h"

namespace {

using mainwindowtest::MainWindowFixture;
using ostrel_test::Box;
using ostrel_test::BoxAnswerer;
using ostrel_test::SignalRecorder;
using ostrel::testsupport::waitUntilPumping;

// Builds a device row as an earlier run would have left it. The cell decides two fields: 63 gives
// InPreview true with window 63, while a negative cell gives a device that was not in preview.
DbDevice storedRow(const QString &sn, const QString &type, const QString &group, int cell, bool scheduled)
{
    DbDevice row;
    row.basic.SN = sn;
    row.basic.DeviceName = QStringLiteral("cam ") + sn;
    row.basic.IPAddress = QStringLiteral("127.0.0.1");
    row.basic.NetMask = QStringLiteral("255.0.0.0");
    row.basic.Gateway = QStringLiteral("127.0.0.1");
    row.basic.DNS = QStringLiteral("127.0.0.1");
    row.basic.Type = type;
    row.basic.DeviceGroup = group;
    row.basic.Model = QStringLiteral("M-") + sn;
    row.basic.UserName = QStringLiteral("viewer");
    row.basic.Password = QStringLiteral("row-pass");
    row.advanced.ChannelCount = 1;
    row.advanced.StreamCount = 2;
    row.advanced.NetSdkProto = 1;
    row.opState.InPreview = cell >= 0;
    row.opState.PreviewWindowId = cell;
    row.opState.InRecordSchedule = scheduled;
    return row;
}

// Adds nothing to the fixture and only gives these tests a suite name of their own.
class MainWindow : public MainWindowFixture
{
};

TEST_F(MainWindow, PagesAndNavigationFollowTheLoginMethod)
{
    struct Case {
        const char *what;
        int method;
        QStringList buttons;
        bool devMgrAndSchedule;
    };
    // The local case comes first because the platform sign-in stays in force for the rest of the
    // test. A platform login has neither the device manager nor the record schedule, which leaves
    // three of the five buttons.
    const Case cases[] = {
        {"local", 0, {"btnPreview", "btnDevMgr", "btnPlayback", "btnRecord", "btnSettings"}, true},
        {"platform", 1, {"btnPreview", "btnPlayback", "btnSettings"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.method == 1) {
            signInPlatform();
        }
        // The window picks its pages while it is built, so the sign-in has to be done by now.
        makeWindow();
        EXPECT_EQ(navNames(), c.buttons);
        QStackedWidget *pages = window->pages();
        // Buttons and pages are paired by index, so their numbers must agree before the loop below
        // can use one index for both.
        ASSERT_EQ(pages->count(), c.buttons.size());
        EXPECT_NE(qobject_cast<FrmVideoPreview *>(pages->widget(0)), nullptr);
        EXPECT_EQ(pages->currentIndex(), 0);
        EXPECT_TRUE(window->navButtons().first()->isChecked());
        EXPECT_EQ(window->findChildren<FrmRecordSchedule *>().size(), c.devMgrAndSchedule ? 1 : 0);
        EXPECT_EQ(window->findChildren<FrmVod *>().size(), 1);
        // Action 1 is "Modify Password", which is offered for a local account only.
        EXPECT_EQ(window->accountActions().at(1)->isVisible(), c.method == 0);
        EXPECT_EQ(child<QLabel>("labelAccount")->text(),
                  c.method == 1 ? mainwindowtest::kPlatformUserName : QStringLiteral("admin"));

        // Each button shows its own page and is the only one checked.
        for (int i = int(window->navButtons().size()) - 1; i >= 0; --i) {
            // Walking from the last button down makes each click a real change. Page 0 is current
            // at the start, so clicking it first would prove nothing.
            window->navButtons().at(i)->click();
            EXPECT_EQ(pages->currentIndex(), i);
            for (int j = 0; j < window->navButtons().size(); ++j) {
                EXPECT_EQ(window->navButtons().at(j)->isChecked(), i == j);
            }
        }
        closeWindow();
    }
}

TEST_F(MainWindow, TheFormHasItsNamesSizesAndTitleBar)
{
    makeWindow();
    EXPECT_EQ(window->objectName(), QStringLiteral("FrmVideoSystemClass"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ostrel"));
    EXPECT_EQ(window->size(), QSize(1344, 810));
    EXPECT_EQ(window->minimumSize(), QSize(1344, 810));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    auto *top = child<QWidget>("widgetTop");
    EXPECT_GE(top->height(), 70);
    EXPECT_LE(top->height(), 75);
    EXPECT_EQ(top->property("form").toString(), QStringLiteral("titleBar"));
    // isVisibleTo() tells whether the label would show together with the window, so the result
    // says something about the label even while the window itself is not shown.
    EXPECT_FALSE(child<QLabel>("labLogoImage")->isVisibleTo(window.get()));
    EXPECT_EQ(child<QLabel>("labTitle")->text(), QStringLiteral("Ostrel"));
    EXPECT_EQ(child<QLabel>("labTitle")->styleSheet(), QStringLiteral("QLabel {font-size: 31px;}"));
    struct Button {
        const char *name;
        const char *tip;
    };
    for (const Button &b : {Button{"btnMenuMore", "More"}, Button{"btnMenuMin", "Minimize"},
                            Button{"btnMenuMax", "Maximize"}, Button{"btnMenuClose", "Close"},
                            Button{"btnMenuAccount", ""}}) {
        SCOPED_TRACE(b.name);
        auto *button = child<QPushButton>(b.name);
        EXPECT_EQ(button->size(), QSize(30, 30));
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(b.tip));
        EXPECT_EQ(button->property("form").toString(), QStringLiteral("titleBar"));
    }
    EXPECT_EQ(child<QPushButton>("btnMenuClose")->property("class").toString(), QStringLiteral("close"));
    EXPECT_EQ(child<QLabel>("labTips")->property("class").toString(), QStringLiteral("warning"));
    for (QToolButton *btn : window->navButtons()) {
        EXPECT_EQ(btn->property("class").toString(), QStringLiteral("topNav"));
        EXPECT_TRUE(btn->isCheckable());
        EXPECT_EQ(btn->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    EXPECT_EQ(window->navButtons().at(0)->text(), QStringLiteral("Video Preview"));
    // Index 4 exists only under the local login, which has five buttons; a platform login has
    // three.
    EXPECT_EQ(window->navButtons().at(4)->text(), QStringLiteral("System Settings"));

    // Dialogs centre on the window while it lives, and on the screen after.
    EXPECT_EQ(QUIHelper::centerBaseForm, window.get());
    // Closing has to reset the global pointer, or later dialogs would centre on a window that no
    // longer exists.
    closeWindow();
    EXPECT_EQ(QUIHelper::centerBaseForm, nullptr);
}

TEST_F(MainWindow, MenusShowTheAccountAndLanguageInForce)
{
    struct Case {
        const char *what;
        bool platform;
        bool autoLogin;
        int language;
        const char *autoText;
    };
    // The two local cases precede the platform one, since signing in is not undone between cases.
    // The auto-login text names the action on offer: with the flag on, the entry reads "Disable
    // Auto Login".
    const Case cases[] = {
        {"local, no auto login, Chinese", false, false, 0, "Enable Auto Login"},
        {"local, auto login, English", false, true, 1, "Disable Auto Login"},
        {"platform, auto login", true, true, 0, "Disable Auto Login"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.platform) {
            signInPlatform(c.autoLogin);
        } else {
            LocalUser admin = AppData::localUser();
            admin.AutoLogin = c.autoLogin;
            // Only the state in memory is changed, not the database row, and that is enough for
            // the menu text.
            AppData::setLocalUser(admin);
        }
        AppData::Language = c.language;
        makeWindow();
        QStringList texts;
        for (QAction *a : window->accountActions()) {
            texts << a->text();
        }
        // The outer parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ(texts, (QStringList{"Logout", "Modify Password", QString::fromLatin1(c.autoText)}));
        EXPECT_EQ(child<QPushButton>("btnMenuAccount")->menu(), window->accountMenu());
        EXPECT_EQ(child<QPushButton>("btnMenuMore")->menu(), window->mainMenu());
        const QList<QAction *> &langs = window->languageActions();
        ASSERT_EQ(langs.size(), 2);
        EXPECT_EQ(langs.at(0)->text(), QStringLiteral("中文"));
        EXPECT_EQ(langs.at(1)->text(), QStringLiteral("English"));
        // The position in the list equals the language value, so AppData::Language picks the
        // action to be checked and 1 minus it the other one.
        EXPECT_EQ(langs.at(c.language)->isChecked(), true);
        EXPECT_EQ(langs.at(1 - c.language)->isChecked(), false);
        ASSERT_NE(langs.at(0)->actionGroup(), nullptr);
        EXPECT_TRUE(langs.at(0)->actionGroup()->isExclusive());
        ASSERT_EQ(window->helpActions().size(), 1);
        EXPECT_EQ(window->helpActions().at(0)->text(), QStringLiteral("About"));
        QStringList submenus;
        for (QAction *a : window->mainMenu()->actions()) {
            submenus << a->text();
        }
        EXPECT_EQ(submenus, (QStringList{"Language", "Help"}));
        closeWindow();
    }
}

TEST_F(MainWindow, AutoLoginTogglesThroughThePasswordCheck)
{
    makeWindow();
    // The same action is kept for the whole test: toggling changes its text in place and does not
    // replace it.
    QAction *toggle = window->accountActions().at(2);
    ASSERT_EQ(toggle->text(), QStringLiteral("Enable Auto Login"));

    // Refused: nothing moves.
    answerVerify(QString());
    // The refusal is driven through the menu's own signal, with the action as its argument. The
    // steps below use trigger(), which for an action in a menu ends in that signal too.
    window->accountMenu()->triggered(toggle);
    EXPECT_FALSE(AppData::localUser().AutoLogin);
    EXPECT_EQ(rawRow("LoginTable", QStringLiteral("admin"))[QStringLiteral("AutoLogin")], QStringLiteral("0"));
    EXPECT_EQ(toggle->text(), QStringLiteral("Enable Auto Login"));

    struct Step {
        bool on;
        const char *text;
    };
    // The steps build on each other: the first switches the flag on, the second starts from there
    // and switches it off, so the row ends at "0" again.
    for (const Step &step : {Step{true, "Disable Auto Login"}, Step{false, "Enable Auto Login"}}) {
        SCOPED_TRACE(step.text);
        // The answer has to be prepared before each trigger, because the password check runs
        // inside trigger() and waits for it.
        answerVerify(QString::fromLatin1(logintest::kAdminPassword));
        toggle->trigger();
        EXPECT_EQ(AppData::localUser().AutoLogin, step.on);
        EXPECT_EQ(AppData::localUser().Others.RemembAutoLogin, step.on);
        const auto row = rawRow("LoginTable", QStringLiteral("admin"));
        EXPECT_EQ(row.at(QStringLiteral("AutoLogin")), step.on ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(toggle->text(), QString::fromLatin1(step.text));
    }
    // Reads the row back through the database class as well, so both flags are shown to survive
    // storing and loading, not just to change in memory.
    EXPECT_EQ(db->queryLocalUsers().value(0).AutoLogin, false);
    EXPECT_EQ(db->queryLocalUsers().value(0).Others.RemembAutoLogin, false);
}

TEST_F(MainWindow, MenuActionsAndNoticesOpenTheirDialogs)
{
    makeWindow();
    // className and parentIsWindow describe the dialog expected to open. The password dialog is
    // opened without the window as its parent, the About dialog with it.
    struct Case {
        const char *what;
        std::function<void()> trigger;
        const char *className;
        bool parentIsWindow;
    };
    const Case cases[] = {
        {"Modify Password", [&] { window->accountActions().at(1)->trigger(); }, "FrmPassword", false},
        {"About", [&] { window->helpActions().at(0)->trigger(); }, "FrmAbout", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SeenModal seen;
        // Has to be set up before the trigger, since a modal dialog keeps the call from returning
        // until something closes it.
        closeNextModal(&seen);
        c.trigger();
        EXPECT_EQ(seen.className, QString::fromLatin1(c.className));
        // The dialog is already closed here. The recorded parent is only compared as an address
        // and not used otherwise.
        EXPECT_EQ(seen.parent == window.get(), c.parentIsWindow);
    }

    // The firmware tool's notice in the dialog shell, narrower in Chinese.
    AppData::Language = 0;
    SeenModal seen;
    closeNextModal(&seen);
    emit AppEvent::Instance()->sig_mismatchFwToolVersion();
    EXPECT_TRUE(seen.holdsMismatch);
    EXPECT_EQ(seen.title, QStringLiteral("Alert"));
    EXPECT_EQ(seen.width, 450);

    // A newer version from the update library is offered.
    AppData::VersionText = QStringLiteral("V1.0.0.0");
    BoxAnswerer answerer([](const Box &) { return int(QMessageBox::No); });
    emit ToolOTA::Instance()->sig_lastestVersionNotify(QStringLiteral("V9.0.0.0"), true);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].text, QStringLiteral("A new version has been detected. Do you want to upgrade ?"));
}

TEST_F(MainWindow, CpuTextShowsBothSharesWithOneDecimal)
{
    makeWindow();
    // The signal carries the system share first and the program's own second, as fractions, while
    // the text shows them the other way round: 0.125 becomes "SYSTEM CPU 12.5%" and 0.032 becomes
    // "3.2%".
    emit CpuUsage::Instance()->sig_reportCpuUsage(0.125, 0.032);
    EXPECT_EQ(child<QLabel>("labTips")->text(), QStringLiteral("Ostrel CPU 3.2%, SYSTEM CPU 12.5%"));
    // The ends of the range keep their decimal place: 1.0 reads "100.0%" and 0.0 reads "0.0%".
    emit CpuUsage::Instance()->sig_reportCpuUsage(1.0, 0.0);
    EXPECT_EQ(child<QLabel>("labTips")->text(), QStringLiteral("Ostrel CPU 0.0%, SYSTEM CPU 100.0%"));
}

TEST_F(MainWindow, DiskFullStopsRecordingBeforeTheWarning)
{
    makeWindow();
    bool stopSeenBeforeBox = false;
    QSignalSpy stops(IPCEvent::Instance(), &IPCEvent::sig_stopRecordAll);
    BoxAnswerer answerer([&](const Box &) {
        // Sampled while the box is open. A count taken after the signal has returned could not
        // tell whether recording was stopped before the warning or after it.
        stopSeenBeforeBox = stops.count() == 1;
        return int(QMessageBox::Yes);
    });
    emit DiskSpaceMonitor::Instance()->sig_diskNoSpaceLeft();
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].title, QStringLiteral("Alert"));
    EXPECT_EQ(answerer.boxes[0].text, QStringLiteral("Insufficient disk space. Stopping recording and downloading."));
    EXPECT_TRUE(stopSeenBeforeBox);
    // Counted again after the answer, so that dismissing the warning does not send a second stop.
    EXPECT_EQ(stops.count(), 1);
}

// The restore's announcements with their arguments, in order.
QStringList restoreHeard(const SignalRecorder &hub)
{
    // Only these signals count as the restore's. Others on the same hub are skipped, so unrelated
    // traffic does not disturb the exact comparison in the tests.
    static const QByteArrayList kRestore{"sig_addGroup",           "sig_addDevice",    "sig_addToRecordSchedule",
                                         "sig_recordScheduleStarted", "sig_startPreviewDevice"};
    QStringList lines;
    for (const ostrel_test::Emission &e : hub.emissions()) {
        if (!kRestore.contains(e.signal)) {
            continue;
        }
        // The live view places added devices in its first cells itself; the
        // rows here ask only for the last cell and the one beyond.
        if (e.signal == "sig_startPreviewDevice" && e.args.value(2).toInt() < 63) {
            // Argument 2 is the cell. A start for cell 0 is dropped and one for cell 63 is kept; a
            // missing argument converts to 0 and is dropped too.
            continue;
        }
        QStringList args;
        for (const QVariant &arg : e.args) {
            // A list is joined with "+", so A and B give "A+B". QVariant::toString() would return
            // an empty string for a list of several entries.
            args << (arg.type() == QVariant::StringList ? arg.toStringList().join(QLatin1Char('+')) : arg.toString());
        }
        // Yields lines such as "sig_startPreviewDevice(SN-A,1,63)". A signal without arguments
        // gives its name with empty brackets.
        lines << QString::fromLatin1(e.signal) + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return lines;
}

TEST_F(MainWindow, RestoresThePreviousRunOnceItIsBuilt)
{
    UserDBV2 *userDb = UserDBV2::Instance();
    ASSERT_TRUE(userDb->addGroup({QStringLiteral("Yard"), {}}));
    QList<GroupPara> groups;
    // Reads back all the groups, including any that were there before "Yard". The expected lines
    // are built from this same list, so the test need not know them.
    ASSERT_TRUE(userDb->getGroups(groups));
    AppData::setGroups(groups);
    ASSERT_TRUE(userDb->addDevice(storedRow(QStringLiteral("SN-A"), QStringLiteral("NVR"), QStringLiteral("Yard"), 63, true)));
    // Cells count from 0, so with 64 of them 63 is the last and 64 lies just beyond. SN-B must
    // therefore be added without a preview start, and as it is not scheduled, without a schedule
    // line either.
    ASSERT_TRUE(userDb->addDevice(storedRow(QStringLiteral("SN-B"), QStringLiteral("IPC"), QStringLiteral("Yard"), 64, false)));
    RecordSchedule schedule;
    schedule.others.Started = true;
    AppData::setRecordSchedule(schedule);
    AppData::setPatrolPara({1, QString()});

    // The schedule page answers the start with a box of its own (no record
    // disk here).
    BoxAnswerer answerer([](const Box &) { return int(QMessageBox::Yes); });
    // Started behind the restore's own live-cell timers, so it fires after them.
    bool markerDue = false;
    // Owns the connection and the timer, whose lambdas refer to locals of this test. It is
    // destroyed before markerDue, so neither can fire into a dead variable.
    QObject markerContext;
    QObject::connect(IPCEvent::Instance(), &IPCEvent::sig_recordScheduleStarted, &markerContext, [&] {
        QTimer::singleShot(StoredDevicesRestore::kPreviewDelayMs, &markerContext, [&] { markerDue = true; });
    });
    makeWindow();
    // Heard from here on: what the pages announce while they are built is theirs.
    SignalRecorder hub(IPCEvent::Instance());
    // The restore runs from timers, so events have to be processed while waiting. The marker ends
    // the wait once the preview starts have had their time.
    ASSERT_TRUE(waitUntilPumping([&] { return markerDue; }));

    QStringList groupLines;
    for (const GroupPara &g : groups) {
        groupLines << QStringLiteral("sig_addGroup(%1)").arg(g.name);
    }
    // The order is part of the check: groups before the devices that belong to them, all devices
    // before the schedule entries, then the schedule's start, and the live cells last.
    const QStringList expected = groupLines + QStringList{QStringLiteral("sig_addDevice(Yard,SN-A)"),
                                                          QStringLiteral("sig_addDevice(Yard,SN-B)"),
                                                          QStringLiteral("sig_addToRecordSchedule(SN-A)"),
                                                          QStringLiteral("sig_recordScheduleStarted()"),
                                                          QStringLiteral("sig_startPreviewDevice(SN-A,1,63)")};
    EXPECT_EQ(restoreHeard(hub), expected);
    // Both devices are on the added list, including SN-B, whose stored cell could not be restored.
    EXPECT_EQ(IPCHelper::getDeviceHash(DEV_LIST_ADDED).keys().size(), 2);
}

TEST_F(MainWindow, APlatformLoginRestoresNothing)
{
    // A row that a local login would bring back: in preview and scheduled. Together with the
    // started schedule below, it leaves the login method as the reason that nothing is heard.
    ASSERT_TRUE(UserDBV2::Instance()->addDevice(
        storedRow(QStringLiteral("SN-A"), QStringLiteral("IPC"), QString(), 0, true)));
    RecordSchedule schedule;
    schedule.others.Started = true;
    AppData::setRecordSchedule(schedule);
    // Has to precede makeWindow(), because the window is built for the login in force at that
    // time.
    signInPlatform();
    bool markerDue = false;
    makeWindow();
    SignalRecorder hub(IPCEvent::Instance());
    // Started after the window's own 300 ms start of the restore.
    QTimer::singleShot(300 + StoredDevicesRestore::kPreviewDelayMs, window.get(), [&] { markerDue = true; });
    // Nothing announces that a restore did not happen, so the test waits out the start delay plus
    // the preview delay, by which time its signals would have been heard.
    ASSERT_TRUE(waitUntilPumping([&] { return markerDue; }));
    // restoreHeard() leaves out preview starts below cell 63, so for this row in cell 0 it is the
    // add and schedule lines that would give a restore away.
    EXPECT_EQ(restoreHeard(hub), QStringList());
    EXPECT_TRUE(IPCHelper::getDeviceHash(DEV_LIST_ADDED).isEmpty());
}

}  // namespace
