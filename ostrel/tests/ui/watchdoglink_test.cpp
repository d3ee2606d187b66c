// The client's end of the watchdog's main connection against a real local
// server: the show command brings the window back as it was and only once
// per read, other bytes change nothing, a missing or closing server is
// announced later, a lost connection is tried once more and only a watchdog
// that is gone ends the client, and the server never gets a byte. The server closing the connection is the marker: its end arrives
// behind every byte written before it.

#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QUuid>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

#include "app/appevent.h"
#include "testgui/helpertest.h"
#include "testgui/windowstatereports.h"
#include "testsupport/wait_qt.h"
#include "ui/frmvideosystem/watchdoglink.h"

using ostrel::testsupport::waitUntilPumping;

namespace {

const QString kDisconnected = QStringLiteral("Local service disconnected!");
const QString kConnectFailed = QStringLiteral("Connect local service failed!");

// The states the program asked the window for, one entry per request; the
// window system's later reports of them are left out.
class StateLog : public QObject
{
public:
    explicit StateLog(QWidget *window) { window->installEventFilter(this); }
    QList<Qt::WindowStates> states;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange && !event->spontaneous()) {
            states << static_cast<QWidget *>(watched)->windowState();
        }
        return QObject::eventFilter(watched, event);
    }
};

QStringList noticesOf(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &args : spy) {
        texts << args.value(0).toString();
    }
    return texts;
}

class WatchdogLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        listenAfresh();
    }

    // A server under a new name: a link of an earlier case that tries again
    // finds nothing.
    void listenAfresh()
    {
        server.close();
        name = QUuid::createUuid().toString();
        ASSERT_TRUE(server.listen(name)) << server.errorString().toStdString();
    }

    // A shown window put into its state step by step, each step reported.
    std::unique_ptr<QWidget> shownWindow(const std::vector<std::function<void(QWidget &)>> &arrange)
    {
        auto window = std::make_unique<QWidget>();
        window->resize(640, 480);
        window->show();
        EXPECT_TRUE(waitUntilPumping([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        testgui::WindowStateReports reports(window->windowHandle());
        for (const auto &step : arrange) {
            EXPECT_TRUE(reports.step([&] { step(*window); }, [] { return true; }));
        }
        return window;
    }

    // Writes `bytes` in one write, then closes the connection and waits until
    // the link has announced the loss (and any failure notice of it).
    void writeAndClose(QLocalSocket *peer, WatchdogLink *link, const QByteArray &bytes, QSignalSpy &notices)
    {
        int errors = 0;
        QObject counter;
        QObject::connect(link->socket().data(), &QLocalSocket::errorOccurred, &counter, [&] { ++errors; });
        QSignalSpy received(peer, &QIODevice::readyRead);
        if (!bytes.isEmpty()) {
            ASSERT_EQ(peer->write(bytes), bytes.size());
            ASSERT_TRUE(peer->flush() || peer->bytesToWrite() == 0);
        }
        peer->disconnectFromServer();
        ASSERT_TRUE(waitUntilPumping([&] {
            const QStringList texts = noticesOf(notices);
            return texts.contains(kDisconnected) && (errors == 0 || texts.contains(kConnectFailed));
        }));
        EXPECT_EQ(received.count(), 0);
        EXPECT_EQ(peer->bytesAvailable(), 0);
    }

    QLocalSocket *accepted()
    {
        EXPECT_TRUE(waitUntilPumping([&] { return server.hasPendingConnections(); }));
        return server.nextPendingConnection();
    }

    QString name;
    QLocalServer server;
};

TEST_F(WatchdogLinkTest, TheShowCommandBringsTheWindowBackAsItWas)
{
    using S = Qt::WindowStates;
    struct Case {
        const char *what;
        std::vector<std::function<void(QWidget &)>> arrange;
        bool arrangedMinimized;
        QByteArray read;
        QList<Qt::WindowStates> states;  // the changes the read makes
    };
    const auto maximize = [](QWidget &w) { w.showMaximized(); };
    const auto minimize = [](QWidget &w) { w.showMinimized(); };
    const Case cases[] = {
        {"shown normal", {}, false, "SHOW_CMD", {S(Qt::WindowMinimized), S(Qt::WindowNoState)}},
        {"shown maximised", {maximize}, false, "SHOW_CMD",
         {S(Qt::WindowMinimized | Qt::WindowMaximized), S(Qt::WindowMaximized)}},
        {"minimised from maximised", {maximize, minimize}, true, "SHOW_CMD",
         {S(Qt::WindowMaximized)}},
        {"minimised from normal", {minimize}, true, "SHOW_CMD", {S(Qt::WindowNoState)}},
        {"two show commands in one read", {}, false, "SHOW_CMDSHOW_CMD",
         {S(Qt::WindowMinimized), S(Qt::WindowNoState)}},
        {"the crash test", {}, false, "TEST_CRASH", {}},
        {"lower case", {}, false, "show_cmd", {}},
        {"a command cut short", {}, false, "SHOW_CM", {}},
        {"unknown bytes before the command", {}, false, "xSHOW_CMD", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        listenAfresh();
        auto window = shownWindow(c.arrange);
        ASSERT_TRUE(waitUntilPumping([&] { return window->isMinimized() == c.arrangedMinimized; }));
        QSignalSpy notices(AppEvent::Instance(), &AppEvent::sig_exitProgram2);
        auto *link = new WatchdogLink(window.get(), name);
        QLocalSocket *peer = accepted();
        ASSERT_NE(peer, nullptr);
        StateLog log(window.get());

        writeAndClose(peer, link, c.read, notices);
        EXPECT_EQ(log.states, c.states);
        delete peer;
    }
}

TEST_F(WatchdogLinkTest, WithoutAServerTheWindowRunsOnAndTheFailureIsAnnounced)
{
    auto window = shownWindow({});
    QSignalSpy notices(AppEvent::Instance(), &AppEvent::sig_exitProgram2);
    int lost = 0;
    auto *link = new WatchdogLink(window.get(), QUuid::createUuid().toString(), [&] { ++lost; });
    ASSERT_TRUE(waitUntilPumping([&] { return noticesOf(notices).contains(kConnectFailed); }));
    EXPECT_EQ(link->socket()->state(), QLocalSocket::UnconnectedState);
    EXPECT_FALSE(noticesOf(notices).contains(kDisconnected));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(lost, 0);  // no watchdog was ever there to lose
}

TEST_F(WatchdogLinkTest, ALostConnectionEndsTheClientOnlyWhenTheWatchdogIsGone)
{
    struct Case {
        const char *what;
        bool serverGoes;
    };
    const Case cases[] = {
        {"the watchdog dropped the connection but still listens", false},
        {"the watchdog is gone", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        listenAfresh();
        auto window = shownWindow({});
        int lost = 0;
        auto *link = new WatchdogLink(window.get(), name, [&] { ++lost; });
        QLocalSocket *peer = accepted();
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(waitUntilPumping([&] { return link->socket()->state() == QLocalSocket::ConnectedState; }));

        if (c.serverGoes) {
            server.close();
        }
        peer->disconnectFromServer();
        if (c.serverGoes) {
            ASSERT_TRUE(waitUntilPumping([&] { return lost > 0; }));
            EXPECT_EQ(link->socket()->state(), QLocalSocket::UnconnectedState);
        } else {
            // The second attempt reaches the server that is still there.
            QLocalSocket *again = accepted();
            ASSERT_NE(again, nullptr);
            ASSERT_TRUE(waitUntilPumping([&] { return link->socket()->state() == QLocalSocket::ConnectedState; }));
            // Back up: a show command works as before.
            window->showMinimized();
            ASSERT_EQ(again->write("SHOW_CMD"), 8);
            ASSERT_TRUE(waitUntilPumping([&] { return !window->isMinimized(); }));
            EXPECT_EQ(lost, 0);
            delete again;
            // The connection lost a second time, now with the server gone.
            server.close();
            ASSERT_TRUE(waitUntilPumping([&] { return lost > 0; }));
        }
        EXPECT_EQ(lost, 1);
        delete peer;
    }
}

}  // namespace
