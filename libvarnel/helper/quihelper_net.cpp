#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegExp>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <mutex>

#include "quihelper.h"
#include "tcpprobe.h"

namespace {

const char kAddressPattern[] = "((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)";

}  // namespace

bool QUIHelper::isIP(const QString &ip)
{
    QRegExp regExp(QString::fromLatin1(kAddressPattern));
    return regExp.exactMatch(ip);
}

bool QUIHelper::isMac(const QString &mac)
{
    QRegExp regExp(QStringLiteral("^[A-F0-9]{2}(-[A-F0-9]{2}){5}$"));
    return regExp.exactMatch(mac);
}

bool QUIHelper::isEmail(const QString &email)
{
    return email.contains(QLatin1Char('@')) && email.contains(QLatin1String(".com"));
}

bool QUIHelper::isTel(const QString &tel)
{
    if (tel.length() != 11) {
        return false;
    }
    for (const char *prefix : {"13", "14", "15", "18"}) {
        if (tel.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

QString QUIHelper::ipv4IntToString(unsigned int ip)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((ip >> 24) & 0xFF)
        .arg((ip >> 16) & 0xFF)
        .arg((ip >> 8) & 0xFF)
        .arg(ip & 0xFF);
}

unsigned int QUIHelper::ipv4StringToInt(const QString &ip)
{
    if (!isIP(ip)) {
        return 0;
    }
    unsigned int value = 0;
    for (const QString &part : ip.split(QLatin1Char('.'))) {
        value = (value << 8) | (part.toUInt() & 0xFF);
    }
    return value;
}

QString QUIHelper::getIP(const QString &url)
{
    return urlToIp(url);
}

QStringList QUIHelper::getLocalIPs()
{
    // Filled once something is found; until then every call scans again.
    static std::mutex mutex;
    static QStringList cache;
    std::lock_guard<std::mutex> lock(mutex);
    if (!cache.isEmpty()) {
        return cache;
    }

    const QNetworkInterface::InterfaceFlags wanted = QNetworkInterface::IsUp | QNetworkInterface::IsRunning |
                                                     QNetworkInterface::CanBroadcast |
                                                     QNetworkInterface::CanMulticast;
    QStringList ips;
    for (const QNetworkInterface &netInterface : QNetworkInterface::allInterfaces()) {
        const QString name = netInterface.humanReadableName().toLower();
        if (name.startsWith(QLatin1String("vmware network adapter")) ||
            name.startsWith(QLatin1String("npcap loopback adapter"))) {
            continue;
        }
        if (netInterface.flags() != wanted) {
            continue;
        }
        for (const QNetworkAddressEntry &entry : netInterface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() != QAbstractSocket::IPv4Protocol) {
                continue;
            }
            const QString text = address.toString();
            if (text != QLatin1String("127.0.0.1")) {
                ips << text;
            }
        }
    }
    cache = ips;
    return ips;
}

QString QUIHelper::getLocalIP()
{
    for (const QString &ip : getLocalIPs()) {
        if (ip.startsWith(QLatin1String("192"))) {
            return ip;
        }
    }
    return QStringLiteral("127.0.0.1");
}

QString QUIHelper::getNetIP(const QString &html)
{
    for (const QString &piece : html.split(QLatin1Char(' '))) {
        if (piece.contains(QLatin1String("value="))) {
            // No quote after "value=" gives no second part: empty.
            return piece.split(QLatin1Char('"')).value(1);
        }
    }
    return QString();
}

QByteArray QUIHelper::getHtml(const QString &url, int timeout)
{
    QNetworkAccessManager manager;
    const QNetworkRequest request{QUrl(url)};
    std::unique_ptr<QNetworkReply> reply(manager.get(request));

    // The whole exchange has the time-out, not only each silence in it, so a
    // server that trickles bytes cannot hold the caller longer.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    if (timeout > 0) {
        deadline.start(timeout);
    }
    if (!reply->isFinished()) {
        loop.exec();
    }
    return reply->isOpen() ? reply->readAll() : QByteArray();
}

bool QUIHelper::download(const QString &url, const QString &fileName, int timeout)
{
    const QByteArray data = getHtml(url, timeout);
    if (data.isEmpty()) {
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const bool written = file.write(data) == data.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

bool QUIHelper::ipLive(const QString &ip, int port, int timeout)
{
    return varnel::connectWithin(ip, port, timeout);
}
