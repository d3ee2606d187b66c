#include "onvif/onvifsearch.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>

#include "onvif/onvifquery.h"
#include "onvif/onvifsoap.h"

const char OnvifSearch::kDiscoveryGroup[] = "239.255.255.250";

namespace {

const QString kFirstProbe = QStringLiteral("SearchDevice1");
const QString kLastProbe = QStringLiteral("SearchDevice4");

bool isDottedIpv4(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^((25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)\\.){3}(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)$"));
    return re.match(text).hasMatch();
}

QString nextProbe(const QString& probe) {
    const int n = probe.right(1).toInt();
    return QStringLiteral("SearchDevice%1").arg(n + 1);
}

}  // namespace

OnvifSearch::OnvifSearch(QObject* parent)
    : QObject(parent), sendTimer_(new QTimer(this)), checkTimer_(new QTimer(this)), socket_(new QUdpSocket(this)) {
    sendTimer_->setInterval(kProbeIntervalMs);
    connect(sendTimer_, &QTimer::timeout, this, qOverload<>(&OnvifSearch::sendData));
    // Runs only while datagrams wait.
    checkTimer_->setInterval(1);
    connect(checkTimer_, &QTimer::timeout, this, qOverload<>(&OnvifSearch::checkData));
    connect(socket_, &QUdpSocket::readyRead, this, &OnvifSearch::readData);
}

bool OnvifSearch::search(const QString& localIp) {
    sendTimer_->stop();
    checkTimer_->stop();
    senders_.clear();
    datagrams_.clear();
    found_.clear();
    probeIds_.clear();
    if (!isDottedIpv4(localIp)) return false;

    if (localIp != bindAddress_) bound_ = false;
    if (!bound_) {
        bindAddress_ = localIp;
        socket_->abort();
        bound_ = socket_->bind(QHostAddress(localIp), 0, QAbstractSocket::ShareAddress);
        if (!bound_) {
            emit receiveError(QStringLiteral("绑定组播 -> 失败: %1").arg(socket_->errorString()));
            return false;
        }
        useAdapterOfBoundAddress();
    }

    probe_ = kFirstProbe;
    sendTimer_->start();
    writeData(QLatin1String(kDiscoveryGroup));
    probe_ = nextProbe(probe_);
    return true;
}

void OnvifSearch::useAdapterOfBoundAddress() {
    const QHostAddress local(bindAddress_);
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            if (entry.ip() == local) {
                socket_->setMulticastInterface(iface);
                return;
            }
}

void OnvifSearch::writeData(const QString& ip) {
    const QString messageId = OnvifSoap::newMessageId();
    const QByteArray bytes = OnvifSoap::fillTemplate(probe_, messageId);
    if (bytes.isEmpty()) return;
    probeIds_.insert(QStringLiteral("uuid:") + messageId);
    socket_->writeDatagram(bytes, QHostAddress(ip), kDiscoveryPort);
    emit sendData(bytes);
}

void OnvifSearch::sendData() {
    writeData(QLatin1String(kDiscoveryGroup));
    if (probe_ == kLastProbe) {
        sendTimer_->stop();
        return;
    }
    probe_ = nextProbe(probe_);
}

void OnvifSearch::readData() {
    while (socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram(socket_->pendingDatagramSize());
        if (datagrams_.size() >= kMaxQueuedDatagrams) continue;
        senders_.enqueue(datagram.senderAddress().toString());
        datagrams_.enqueue(datagram.data());
    }
    if (!datagrams_.isEmpty() && !checkTimer_->isActive()) checkTimer_->start();
}

void OnvifSearch::checkData() {
    if (datagrams_.isEmpty()) {
        checkTimer_->stop();
        return;
    }
    const QByteArray data = datagrams_.dequeue();
    const QString ip = senders_.dequeue();
    checkData(data, ip);
    emit receiveData(data);
    if (datagrams_.isEmpty()) checkTimer_->stop();
}

bool OnvifSearch::readProbeMatch(const QByteArray& data, const QString& sender, const QSet<QString>& probeIds,
                                 OnvifDeviceInfo& info) {
    OnvifQuery query;
    if (!query.setData(data)) return false;
    // An answer to someone else's probe, or to a pass that is over, is not ours.
    if (!probeIds.contains(query.parseRelatesTo())) return false;
    query.parseProbeMatch(info, sender);
    return !info.onvifAddr.isEmpty();
}

void OnvifSearch::checkData(const QByteArray& data, const QString& ip) {
    OnvifDeviceInfo info;
    if (!readProbeMatch(data, ip, probeIds_, info) || checkExist(info.onvifAddr)) return;
    found_.append(info);
    emit receiveDevice(info);
    emit receiveInfo(QStringLiteral("发现设备 -> %1").arg(info.onvifAddr));
}

bool OnvifSearch::checkExist(const QString& addr) {
    for (const OnvifDeviceInfo& info : found_)
        if (info.onvifAddr == addr) return true;
    return false;
}
