#pragma once
// OnvifManager: WS-Discovery of ONVIF devices on every local IPv4 network.
// An object with a worker thread of its own (Instance() is the process's
// one); after start() its slots are invoked from other threads as queued
// calls. It keeps one searcher per local address and passes every device on
// once per pass through sig_deviceSearched, with serialNumber set to the
// device service address.
#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QThread>

#include "core_base/cordan_global.h"
#include "onvif/onvifrecords.h"

class OnvifSearch;

class CORDAN_EXPORT OnvifManager : public QObject {
    Q_OBJECT
public:
    static OnvifManager* Instance();
    OnvifManager();
    ~OnvifManager() override;

    // Moves the manager onto its worker thread and starts it; true.
    bool start();
    // Ends the worker thread and waits for it.
    void stop();

public slots:
    void doAddLocalIP(const QString& ip);
    void doRemoveLocalIP(const QString& ip);
    // One pass on every searcher; true when all of them started theirs.
    bool doSearch();

private slots:
    void doFinished();
    void onReceiveDevice(const OnvifDeviceInfo& deviceInfo);

signals:
    void sig_deviceSearched(const OnvifDeviceInfo& deviceInfo);

private:
    QThread thread_;
    QHash<QString, QSharedPointer<OnvifSearch>> searchers_;
    QStringList reported_;
};
