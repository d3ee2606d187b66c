#include "watchdoglink.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>

#include "app/appevent.h"
#include "watchdogread.h"

namespace {

void noticeLater(const QString &text)
{
    // No context object: the notice goes out even if the window is gone by then.
    QTimer::singleShot(WatchdogLink::kNoticeDelayMs, [text] { emit AppEvent::Instance()->sig_exitProgram2(text); });
}

}  // namespace

void bringWindowBack(QWidget *window)
{
    const bool wasMaximized = window->isMaximized();
    if (!window->isMinimized()) {
        window->showMinimized();
    }
    if (wasMaximized) {
        window->showMaximized();
    } else {
        window->showNormal();
    }
}

WatchdogLink::WatchdogLink(QWidget *window, const QString &serverName, std::function<void()> onLost)
    : QObject(window), window(window), serverName(serverName), onLost(std::move(onLost)), link(new QLocalSocket)
{
    connect(link.data(), &QLocalSocket::connected, this, [this] { state = State::Up; });
    connect(link.data(), &QLocalSocket::disconnected, this, [this] {
        noticeLater(QCoreApplication::translate("FrmVideoSystem", "Local service disconnected!"));
        onConnectionLost();
    });
    connect(link.data(), &QLocalSocket::errorOccurred, this, [this] {
        noticeLater(QCoreApplication::translate("FrmVideoSystem", "Connect local service failed!"));
        onAttemptFailed();
    });
    connect(link.data(), &QIODevice::readyRead, this, &WatchdogLink::onReadyRead);
    link->connectToServer(serverName, QIODevice::ReadWrite);
}

WatchdogLink::~WatchdogLink()
{
    disconnect(link.data(), nullptr, this, nullptr);
}

void WatchdogLink::onReadyRead()
{
    const QList<WatchdogToken> tokens = splitWatchdogRead(link->readAll());
    if (tokens.contains(WatchdogToken::Show)) {
        bringWindowBack(window);
    }
}

void WatchdogLink::onConnectionLost()
{
    if (state != State::Up) {
        return;
    }
    state = State::Retrying;
    QTimer::singleShot(kNoticeDelayMs, this, [this] {
        if (state == State::Retrying && link->state() == QLocalSocket::UnconnectedState) {
            link->connectToServer(serverName, QIODevice::ReadWrite);
        }
    });
}

void WatchdogLink::onAttemptFailed()
{
    // A closed connection is reported as an error too; only the failed
    // second attempt counts.
    if (state != State::Retrying || link->error() == QLocalSocket::PeerClosedError) {
        return;
    }
    state = State::Gone;
    if (onLost) {
        onLost();
    }
}
