// The main window as a window, offscreen: full screen and "esc" back to the
// state before, the
// minimise button announced once, and the watchdog link made to the server
// the start-up was given, which ends the client once that server is gone. Every state request waits for the window
// system's report of it before the next one.

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app/appevent.h"
#include "app/appinit.h"
#include "frmvideosystem_testing.h"
#include "support/qtprinters.h"
#include "tarvlog/captureappender.h"
#include "testgui/windowstatereports.h"
#include "ui/frmpreview/frmvideopreview.h"

namespace {

using mainwindowtest::MainWindowFixture;
using ostrel::testsupport::waitUntilPumping;

class MainWindowStates : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        showWindow();
        reports = std::make_unique<testgui::WindowStateReports>(window->windowHandle());
    }

    void TearDown() override
    {
        reports.reset();
        MainWindowFixture::TearDown();
    }

    bool step(const std::function<void()> &request, const std::function<bool()> &done)
    {
        return reports->step(request, done);
    }

    std::unique_ptr<testgui::WindowStateReports> reports;
};

TEST_F(MainWindowStates, EscLeavesFullScreenForTheStateBefore)
{
    auto *top = child<QWidget>("widgetTop");
    struct Case {
        const char *what;
        bool maximized;
        const char *fullScreenSignal;
    };
    const Case cases[] = {
        {"maximised, live view", true, "live"},
        {"normal, playback", false, "vod"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.maximized) {
            // The offscreen screen is smaller than the window's normal size,
            // so the title bar cannot get it there (the X server run can).
            ASSERT_TRUE(step([&] { window->showNormal(); }, [&] { return !window->isMaximized(); }));
            AppData::Maximized = false;
        }
        ASSERT_TRUE(step(
            [&] {
                if (QByteArray(c.fullScreenSignal) == "live") {
                    emit AppEvent::Instance()->sig_videoFullScreen(true);
                } else {
                    emit AppEvent::Instance()->sig_vodVideoFullScreen(true);
                }
            },
            [&] { return window->isFullScreen(); }));
        EXPECT_FALSE(top->isVisible());
        EXPECT_TRUE(AppData::FullScreen);

        // Only the exact key text counts.
        emit AppInit::Instance()->keyPressed(QStringLiteral("ESC"));
        EXPECT_TRUE(window->isFullScreen());

        ASSERT_TRUE(step([] { emit AppInit::Instance()->keyPressed(QStringLiteral("esc")); },
                         [&] { return !window->isFullScreen(); }));
        EXPECT_EQ(window->isMaximized(), c.maximized);
        EXPECT_TRUE(top->isVisible());
        EXPECT_FALSE(AppData::FullScreen);
    }
}

TEST_F(MainWindowStates, TheMinimiseButtonIsAnnouncedOnce)
{
    QSignalSpy minimaxed(AppEvent::Instance(), &AppEvent::sig_showMinimaxed);
    ASSERT_TRUE(step([&] { child<QPushButton>("btnMenuMin")->click(); },
                     [&] { return window->isMinimized() && minimaxed.count() >= 1; }));
    // Back again: the restore's report comes after any second announcement.
    ASSERT_TRUE(step([&] { window->showMaximized(); }, [&] { return !window->isMinimized(); }));
    EXPECT_EQ(minimaxed.count(), 1);
}

class MainWindowLink : public MainWindowFixture
{
protected:
    // Windows of earlier cases announce their own failed links as well.
    static QStringList noticeTexts(const QSignalSpy &spy)
    {
        QStringList texts;
        for (const QList<QVariant> &args : spy) {
            texts << args.value(0).toString();
        }
        return texts;
    }
};

TEST_F(MainWindowLink, TheShowCommandOfTheStartUpsServerBringsTheWindowBack)
{
    QLocalServer server;
    ASSERT_TRUE(server.listen(AppData::ServerName)) << server.errorString().toStdString();
    showWindow();
    ASSERT_TRUE(waitUntilPumping([&] { return server.hasPendingConnections(); }));
    QLocalSocket *peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(window->watchdogSocket()->state(), QLocalSocket::ConnectedState);

    testgui::WindowStateReports reports(window->windowHandle());
    ASSERT_TRUE(reports.step([&] { window->showMinimized(); }, [&] { return window->isMinimized(); }));
    ASSERT_EQ(peer->write("SHOW_CMD"), 8);
    ASSERT_TRUE(waitUntilPumping([&] { return !window->isMinimized() && window->isMaximized(); }));

    QSignalSpy notices(AppEvent::Instance(), &AppEvent::sig_exitProgram2);
    peer->disconnectFromServer();
    // A closed connection may be reported as an error as well.
    ASSERT_TRUE(waitUntilPumping([&] { return noticeTexts(notices).contains(QStringLiteral("Local service disconnected!")); }));
    // The server still listens: the link is made again and the client runs on.
    ASSERT_TRUE(waitUntilPumping([&] { return server.hasPendingConnections(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(peer->bytesAvailable(), 0);
}

TEST_F(MainWindowLink, AWatchdogThatIsGoneEndsTheClient)
{
    ScopedLogCapture capture(QStringList{QStringLiteral("main")});
    auto server = std::make_unique<QLocalServer>();
    ASSERT_TRUE(server->listen(AppData::ServerName)) << server->errorString().toStdString();
    showWindow();
    ASSERT_TRUE(waitUntilPumping([&] { return server->hasPendingConnections(); }));
    ASSERT_TRUE(waitUntilPumping([&] { return window->watchdogSocket()->state() == QLocalSocket::ConnectedState; }));

    // The watchdog's end: its server and every connection of it go at once.
    QObject guard;
    QTimer::singleShot(0, &guard, [&] { server.reset(); });
    QTimer::singleShot(120000, &guard, [] { QCoreApplication::exit(kLoopNotEnded); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(capture->count(QStringLiteral("watchdog gone, the client ends")), 1);
}

TEST_F(MainWindowLink, WithoutAServerTheWindowRunsAndTheFailureIsAnnounced)
{
    QSignalSpy notices(AppEvent::Instance(), &AppEvent::sig_exitProgram2);
    showWindow();
    ASSERT_TRUE(waitUntilPumping([&] { return noticeTexts(notices).contains(QStringLiteral("Connect local service failed!")); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isMaximized());
}

}  // namespace
