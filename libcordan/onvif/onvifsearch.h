#pragma once
// OnvifSearch: the WS-Discovery searcher of one local IPv4 address. A pass
// sends four probes, 300 ms apart, to 239.255.255.250:3702 from a socket
// bound to that address (and sending on its adapter); cameras answer by
// unicast to the socket's port. Each answer is queued and handled one per
// 1 ms step; a probe match counts when it relates to a probe of this pass and
// names the sender itself, and each device is reported once per pass.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <QString>

#include "core_base/cordan_global.h"
#include "onvif/onvifrecords.h"

class QTimer;
class QUdpSocket;

class CORDAN_EXPORT OnvifSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int kProbeIntervalMs = 300;
    static constexpr quint16 kDiscoveryPort = 3702;
    // Datagrams waiting beyond this are dropped: a flood must not grow the queue without end.
    static constexpr int kMaxQueuedDatagrams = 1024;
    static const char kDiscoveryGroup[];

    explicit OnvifSearch(QObject* parent = nullptr);

    // Starts one pass from `localIp` (a dotted IPv4 address); false when it
    // is not one or the socket cannot be bound there.
    bool search(const QString& localIp);

    // The device of one datagram from `sender`: a probe match that relates
    // to one of `probeIds` and names the sender; false for anything else.
    static bool readProbeMatch(const QByteArray& data, const QString& sender, const QSet<QString>& probeIds,
                               OnvifDeviceInfo& info);

public slots:
    void writeData(const QString& ip);
    void sendData();
    void readData();
    void checkData();
    void checkData(const QByteArray& data, const QString& ip);
    bool checkExist(const QString& addr);

signals:
    void sendData(const QByteArray& data);
    void receiveData(const QByteArray& data);
    void receiveInfo(const QString& data);
    void receiveError(const QString& data);
    void receiveDevice(const OnvifDeviceInfo& deviceInfo);

private:
    void useAdapterOfBoundAddress();

    bool bound_ = false;
    QString bindAddress_;
    QString probe_;  // template name of the probe to send next
    QTimer* sendTimer_;
    QTimer* checkTimer_;
    QUdpSocket* socket_;
    QQueue<QString> senders_;
    QQueue<QByteArray> datagrams_;
    QList<OnvifDeviceInfo> found_;
    QSet<QString> probeIds_;  // MessageID texts of this pass's probes
};
