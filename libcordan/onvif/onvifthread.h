#pragma once
// OnvifThread: the command queue of the ONVIF control service. A caller
// names a camera by its OnvifDeviceData and a command text; the worker finds
// or makes the camera's facade in its registry and runs the queued commands
// one at a time, reporting through its signals (url: the camera's device
// service address).
//
// The worker object belongs to the thread that created it; run() only
// queues work() to that thread every 100 ms, so the facades and all their
// requests run there, through the one network manager the worker owns.
// append is called on that thread too. Instance() is the process's one.
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <deque>
#include <mutex>

#include "core_base/cordan_global.h"
#include "onvif/onvifrecords.h"

class OnvifDevice;

class CORDAN_EXPORT OnvifThread : public QThread {
    Q_OBJECT
public:
    static OnvifThread* Instance();
    OnvifThread();
    ~OnvifThread() override;

    // The facades made so far, in order of creation.
    QList<OnvifDevice*> devices() const;
    // Commands queued and not yet taken.
    int pending() const;

public slots:
    void append(const OnvifDeviceData& deviceData, const QString& cmd, const QVariant& data = QVariant());
    void work();
    void stop();

signals:
    void receiveImage(const QString& url, const QImage& image);
    void receiveEvent(const QString& url, const OnvifEventInfo& event);
    void receiveResult(const QString& url, const QString& cmd, const QVariant& data);

protected:
    void run() override;

private:
    struct Command {
        OnvifDevice* device;
        QString cmd;
        QVariant data;
    };

    void execute(OnvifDevice* device, const QString& cmd, const QVariantList& data);

    // Outlives the facades: they are deleted before it.
    QNetworkAccessManager network_;

    std::atomic<bool> stopFlag_{false};
    std::atomic<bool> busy_{false};
    mutable std::mutex mutex_;  // the queue and the registry
    std::deque<Command> queue_;
    QList<OnvifDevice*> registry_;
};
