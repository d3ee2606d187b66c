#pragma once
// OnvifEvent: the event subscription of one camera. It creates a pull-point
// subscription, pulls its messages without waiting, passes every
// notification on and renews the subscription on a timer (600 s). Every
// parsed pull reply is followed by the next pull; a failed pull leaves the
// chain to the next renewal.
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <mutex>

#include "onvif/onvifrecords.h"

class OnvifDevice;

class OnvifEvent : public QObject {
    Q_OBJECT
public:
    static constexpr int kRenewalIntervalMs = 600000;

    explicit OnvifEvent(OnvifDevice* device);

    // The renewal period; tests shorten it.
    void setRenewalInterval(int ms);
    int renewalInterval() const { return renewalTimer_.interval(); }

public slots:
    // Subscribes (renewing replaces the address) and returns the
    // subscription address; the previous one when this attempt failed.
    QString getEvent(const QString& timeout = QStringLiteral("PT600S"));
    void pullMessage(const QString& timeout = QStringLiteral("PT1M"));
    // One notification, as a pull reply of a single message.
    void receiveEvent(const OnvifEventInfo& event);
    // The notifications of one pull reply: each with data is passed on, then
    // the next pull goes out.
    void receiveEvents(const QList<OnvifEventInfo>& events);

signals:
    void receiveInfo(const QString& data);
    void receiveEvent(const QString& url, const OnvifEventInfo& event);

private:
    OnvifDevice* device_;
    std::mutex pullMutex_;
    QString subscriptionAddr_;
    QTimer renewalTimer_;
};
