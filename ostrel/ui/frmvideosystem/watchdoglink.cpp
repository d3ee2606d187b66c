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

WatchdogLink::WatchdogLink(QWidget *window, const QString &serverName)
    : QObject(window), window(window), link(new QLocalSocket)
{
    connect(link.data(), &QLocalSocket::disconnected, this, [] {
        noticeLater(QCoreApplication::translate("FrmVideoSystem", "Local service disconnected!"));
    });
    connect(link.data(), &QLocalSocket::errorOccurred, this, [] {
        noticeLater(QCoreApplication::translate("FrmVideoSystem", "Connect local service failed!"));
    });
    connect(link.data(), &QIODevice::readyRead, this, &WatchdogLink::onReadyRead);
    link->connectToServer(serverName, QIODevice::ReadWrite);
}

void WatchdogLink::onReadyRead()
{
    const QList<WatchdogToken> tokens = splitWatchdogRead(link->readAll());
    if (tokens.contains(WatchdogToken::Show)) {
        bringWindowBack(window);
    }
}
