#include "tcpprobe.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

bool varnel::connectWithin(const QString &host, int port, int timeoutMs)
{
    if (port < 0 || port > 65535) {
        return false;
    }
    QTcpSocket socket;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);  // a coarse timer may end the wait early
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    timer.start(qMax(0, timeoutMs));
    socket.connectToHost(host, static_cast<quint16>(port));
    if (socket.state() != QAbstractSocket::ConnectedState) {
        loop.exec();
    }
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    return connected;
}
