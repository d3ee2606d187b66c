// How the main window ends the process, on real databases and with the
// application's own loop running: logout and the expired login with 773,
// the language change with 774 and the value the settings file then gets,
// the broadcast-search prompt, the platform-service failure, and the close
// button. Every question is answered by the box answerer; a loop the
// action did not end is ended behind it with a marker code.

#include <QAction>
#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include "app/appevent.h"
#include "app/appinit.h"
#include "clientcontract.h"
#include "frmvideosystem_testing.h"
#include "ipc/ipcevent.h"
#include "support/boxanswerer.h"
#include "support/qtprinters.h"

namespace {

using mainwindowtest::MainWindowFixture;
using ostrel_test::Box;
using ostrel_test::BoxAnswerer;

// Compared with the whole box text, so a reworded prompt in the window has to be reworded here as
// well.
const QString kLanguageQuestion =
    QStringLiteral("Modifying language requires restarting the application. Do you want to continue?");
const QString kBroadcastQuestion = QStringLiteral("Search service exception. Whether to enable broadcast search?");

class MainWindowExit : public MainWindowFixture
{
protected:
    // Gives the same answer to every box the action raises and returns the boxes for inspection.
    // The loop's exit code goes out through code, which is written on each call and so must not be
    // null.
    std::vector<Box> boxesAnswering(int answer, const std::function<void()> &action, int *code)
    {
        // The answerer has to exist before the action runs and until the loop has returned,
        // because a modal box with nobody to answer it would block the test.
        BoxAnswerer answerer([answer](const Box &) { return answer; });
        *code = loopExitCodeOf(action);
        return answerer.boxes;
    }
};

TEST_F(MainWindowExit, LocalLogoutClearsAutoLoginStopsPreviewAndEndsWith773)
{
    // The flag is switched on in the database row and in AppData, because the logout has to clear
    // both. The check of the raw row below makes sure that the later "0" is a change and not the
    // starting value.
    LocalUser admin = AppData::localUser();
    admin.AutoLogin = true;
    db->modifyLocalUser(admin);
    AppData::setLocalUser(admin);
    ASSERT_EQ(rawRow("LoginTable", QStringLiteral("admin"))[QStringLiteral("AutoLogin")], QStringLiteral("1"));
    showWindow();
    // Spied only once the window is up, so the single count expected below belongs to the logout
    // alone.
    QSignalSpy stops(IPCEvent::Instance(), &IPCEvent::sig_stopPreviewAll);

    const int code = loopExitCodeOf([&] { window->accountActions().at(0)->trigger(); });

    EXPECT_EQ(code, ClientContract::kExitLogout);
    EXPECT_EQ(AppData::ExitCode.load(), ClientContract::kExitLogout);
    EXPECT_EQ(rawRow("LoginTable", QStringLiteral("admin"))[QStringLiteral("AutoLogin")], QStringLiteral("0"));
    EXPECT_FALSE(AppData::localUser().AutoLogin);
    ASSERT_EQ(stops.count(), 1);
    EXPECT_EQ(stops.at(0).value(0).toBool(), false);
    EXPECT_FALSE(window->isVisible());  // closed by sig_exitProgram
}

TEST_F(MainWindowExit, PlatformLogoutAndTheExpiredLoginEndWith773)
{
    // Both ways out must leave the same exit code and the same stored flags. They differ in the
    // box: the logout ends without a question, the time-out shows one notice first.
    struct Case {
        const char *what;
        bool byTimeout;
    };
    for (const Case c : {Case{"logout", false}, Case{"login time-out", true}}) {
        SCOPED_TRACE(c.what);
        // Needed in each round, since the round before has cleared loggedIn and AutoLogin. Passing
        // true sets the auto login, which gives the check for a cleared flag something to prove.
        signInPlatform(true);
        ASSERT_TRUE(AppData::platformUser().LoginReq.loggedIn);
        showWindow();
        int code = 0;
        const auto boxes = boxesAnswering(
            QMessageBox::Yes,
            [&] {
                if (c.byTimeout) {
                    emit AppEvent::Instance()->sig_loginTimeout();
                } else {
                    window->accountActions().at(0)->trigger();
                }
            },
            &code);
        EXPECT_EQ(code, ClientContract::kExitLogout);
        // value(0) yields a default user when the query finds no row, and the name check that
        // follows tells such a result from a stored user whose flags were really cleared.
        const PlatformUser stored = db->queryPlatformUsers().value(0);
        EXPECT_EQ(stored.UserName, mainwindowtest::kPlatformUserName);
        EXPECT_FALSE(stored.LoginReq.loggedIn);
        EXPECT_FALSE(stored.AutoLogin);
        // An ASSERT, because boxes[0] is read next and indexing an empty vector is undefined.
        ASSERT_EQ(boxes.size(), c.byTimeout ? 1u : 0u);
        if (c.byTimeout) {
            EXPECT_EQ(boxes[0].title, QStringLiteral("Confirm"));
            EXPECT_EQ(boxes[0].text, QStringLiteral("Your login session has expired. Please sign in again."));
        }
        closeWindow();
    }
}

TEST_F(MainWindowExit, TheLoginTimeOutIsHeardOnlyUnderAPlatformLogin)
{
    showWindow();
    int code = 0;
    // The fixture is left at its local login here. The box would be answered with Yes, so a window
    // that did react would not be held back by the answer.
    const auto boxes =
        boxesAnswering(QMessageBox::Yes, [] { emit AppEvent::Instance()->sig_loginTimeout(); }, &code);
    EXPECT_EQ(code, kLoopNotEnded);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(AppData::ExitCode.load(), 0);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowExit, LanguageChangeAsksOnlyForTheOtherLanguageAndEndsWith774OnYes)
{
    // One row per choice: language is in force before the click, chosen is the index of the action
    // clicked, and code is what the loop must return, kLoopNotEnded when the application goes on
    // running.
    struct Case {
        const char *what;
        int language;
        int chosen;
        int answer;
        bool asked;
        int code;
        const char *written;  // "setup.ini" afterwards; null when the process goes on
    };
    // Language values double as indexes into languageActions(): 0 is Chinese, 1 is English. In the
    // last row English is in force, action 0 is clicked and answered with Yes, so the loop ends
    // with 774, AppData::Language becomes 0 and the file gets "zh_cn".
    const Case cases[] = {
        {"the language in force", 0, 0, QMessageBox::Yes, false, kLoopNotEnded, nullptr},
        {"the other one, No", 0, 1, QMessageBox::No, true, kLoopNotEnded, nullptr},
        {"English, Yes", 0, 1, QMessageBox::Yes, true, ClientContract::kExitSwitchLanguage, "en_us"},
        {"Chinese, Yes", 1, 0, QMessageBox::Yes, true, ClientContract::kExitSwitchLanguage, "zh_cn"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the window is made, since its menu takes the check mark from this value.
        AppData::Language = c.language;
        // The third case leaves 774 behind. Without the reset the fourth would find the value it
        // expects already in place.
        AppData::ExitCode = 0;
        showWindow();
        QSignalSpy stops(IPCEvent::Instance(), &IPCEvent::sig_stopPreviewAll);
        int code = 0;
        const auto boxes =
            boxesAnswering(c.answer, [&] { window->languageActions().at(c.chosen)->trigger(); }, &code);
        EXPECT_EQ(code, c.code);
        ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(boxes[0].title, QStringLiteral("Confirm"));
            EXPECT_EQ(boxes[0].text, kLanguageQuestion);
        }
        // A case that names a written value is one that ends the process, so this single flag
        // decides all the expectations below.
        const bool ended = c.written != nullptr;
        EXPECT_EQ(AppData::Language.load(), ended ? c.chosen : c.language);
        EXPECT_EQ(AppData::ExitCode.load(), ended ? ClientContract::kExitSwitchLanguage : 0);
        EXPECT_EQ(stops.count(), ended ? 1 : 0);
        // The check mark is on the language in force, whatever the group did.
        EXPECT_TRUE(window->languageActions().at(AppData::Language)->isChecked());
        // 1 - Language is the other of the two actions. In the "No" case trigger() itself moves
        // the check to action 1 of the exclusive group, so the window has to put it back on action
        // 0.
        EXPECT_FALSE(window->languageActions().at(1 - AppData::Language)->isChecked());
        EXPECT_EQ(window->isVisible(), !ended);
        if (ended) {
            const QString ini = appDir.filePath(QStringLiteral("config/setup.ini"));
            // The test writes the file itself once the loop has ended, so what is checked is the
            // language that the window left in AppData, as it appears in the file.
            AppInit::writeSetupIni(ini);
            EXPECT_TRUE(logintest::readAll(ini).contains(QByteArray("Language=") + c.written)) << ini.toStdString();
        }
        closeWindow();
    }
}

TEST_F(MainWindowExit, BroadcastSearchPromptOnlyWhileTheSearchIsOff)
{
    struct Case {
        const char *what;
        bool enabledBefore;
        int answer;
        bool asked;
        int code;
        bool enabledAfter;
    };
    // Only a search that is off leads to a question, and only Yes then changes the setting. That
    // case ends with the logout code, 773, and leaves the search enabled.
    const Case cases[] = {
        {"already on", true, QMessageBox::Yes, false, kLoopNotEnded, true},
        {"off, No", false, QMessageBox::No, true, kLoopNotEnded, false},
        {"off, Yes", false, QMessageBox::Yes, true, ClientContract::kExitLogout, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SystemConfig config = AppData::systemConfig();
        config.basic.EnableBCSearch = c.enabledBefore;
        // Database and AppData start out equal, so the stored value read back at the end differs
        // from enabledBefore only if the window saved it.
        ASSERT_TRUE(UserDBV2::Instance()->updateSystemConfig(config));
        AppData::setSystemConfig(config);
        AppData::ExitCode = 0;
        showWindow();
        int code = 0;
        const auto boxes =
            boxesAnswering(c.answer, [] { emit AppEvent::Instance()->sig_npcapStartupException(); }, &code);
        EXPECT_EQ(code, c.code);
        ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(boxes[0].title, QStringLiteral("Confirm"));
            EXPECT_EQ(boxes[0].text, kBroadcastQuestion);
        }
        SystemConfig stored;
        ASSERT_TRUE(UserDBV2::Instance()->getSystemConfig(stored));
        EXPECT_EQ(stored.basic.EnableBCSearch, c.enabledAfter);
        // kLoopNotEnded is a marker for the loop and never a value of AppData::ExitCode, so the
        // cases that go on expect the 0 set at their start.
        EXPECT_EQ(AppData::ExitCode.load(), c.code == kLoopNotEnded ? 0 : c.code);
        EXPECT_EQ(window->isVisible(), c.code == kLoopNotEnded);
        closeWindow();
    }
}

TEST_F(MainWindowExit, PlatformServiceFailureEndsOnlyAPlatformLoginWithZero)
{
    // The local round has to come first, because the platform sign-in made for the second round is
    // not undone inside the loop.
    for (const int method : {0, 1}) {
        SCOPED_TRACE(method);
        if (method == 1) {
            signInPlatform();
        }
        showWindow();
        int code = 0;
        const auto boxes =
            boxesAnswering(QMessageBox::Yes, [] { emit AppEvent::Instance()->sig_qorvUseragentException(); }, &code);
        // Zero is a real result here: the platform round ends the loop with 0, while the local
        // round lets it run on until the marker code ends it.
        EXPECT_EQ(code, method == 1 ? 0 : kLoopNotEnded);
        ASSERT_EQ(boxes.size(), method == 1 ? 1u : 0u);
        if (method == 1) {
            EXPECT_EQ(boxes[0].title, QStringLiteral("Alert"));
            EXPECT_EQ(boxes[0].text, QStringLiteral("Platform service exception !"));
        }
        EXPECT_EQ(AppData::ExitCode.load(), 0);
        EXPECT_EQ(window->isVisible(), method == 0);
        closeWindow();
    }
}

TEST_F(MainWindowExit, TheCloseButtonAsksAndNoChangesNothing)
{
    for (const int answer : {int(QMessageBox::No), int(QMessageBox::Yes)}) {
        SCOPED_TRACE(answer);
        showWindow();
        // Asked through the QObject base, thread() gives the thread the monitor object lives in.
        // The pointer is taken before the click because the same thread is looked at again
        // afterwards.
        QThread *monitorThread = static_cast<QObject *>(DiskSpaceMonitor::Instance())->thread();
        ASSERT_TRUE(monitorThread->isRunning());  // started with the window
        BoxAnswerer answerer([answer](const Box &) { return answer; });
        // click() returns only after the question has been answered and, on Yes, the close
        // sequence has run. The checks can therefore follow directly, without running the loop as
        // the other tests do.
        child<QPushButton>("btnMenuClose")->click();
        // The close sequence ends with the monitor's stop, which waits for its thread.
        EXPECT_EQ(monitorThread->isRunning(), answer == QMessageBox::No);
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0].title, QStringLiteral("Confirm"));
        EXPECT_EQ(answerer.boxes[0].text, QStringLiteral("Are you sure you want to exit the program ?"));
        EXPECT_EQ(window->isVisible(), answer == QMessageBox::No);
        EXPECT_EQ(AppData::ExitCode.load(), 0);
        closeWindow();
    }
}

}  // namespace
