#include "onvif/onvifevent.h"

#include "onvif/onvifdevice.h"
#include "onvif/onvifquery.h"
#include "onvif/onvifrequest.h"
#include "onvif/onvifsoap.h"

namespace {

constexpr int kSubscribeTimeoutMs = 2000;
constexpr int kFirstPullDelayMs = 100;
const QString kPullTimeout = QStringLiteral("PT1M");

}  // namespace

OnvifEvent::OnvifEvent(OnvifDevice* device) : QObject(device), device_(device), renewalTimer_(this) {
    renewalTimer_.setInterval(kRenewalIntervalMs);
    connect(&renewalTimer_, &QTimer::timeout, this, [this] { getEvent(); });
}

void OnvifEvent::setRenewalInterval(int ms) { renewalTimer_.setInterval(ms); }

QString OnvifEvent::getEvent(const QString& timeout) {
    const QByteArray body = OnvifSoap::fillTemplate(QStringLiteral("CreatePullPointSubscription"),
                                                    device_->securityHeader(), {timeout});
    QByteArray data;
    if (device_->checkData(device_->request()->post(device_->eventAddr, body, kSubscribeTimeoutMs), data,
                           QStringLiteral("订阅事件服务"))) {
        OnvifQuery query;
        if (query.setData(data)) {
            subscriptionAddr_ = query.parseSubscriptionAddress();
            QTimer::singleShot(kFirstPullDelayMs, this, [this] { pullMessage(); });
        }
    }
    if (!renewalTimer_.isActive()) renewalTimer_.start();
    return subscriptionAddr_;
}

void OnvifEvent::pullMessage(const QString& timeout) {
    std::lock_guard<std::mutex> lock(pullMutex_);
    if (subscriptionAddr_.isEmpty()) return;
    emit receiveInfo(QStringLiteral("请求事件 -> %1").arg(subscriptionAddr_));
    const QByteArray body = OnvifSoap::fillTemplate(QStringLiteral("PullMessages"), device_->getUserToken(),
                                                    {OnvifSoap::newMessageId(), subscriptionAddr_, timeout});
    device_->request()->post2(subscriptionAddr_, body);
}

void OnvifEvent::receiveEvent(const OnvifEventInfo& event) { receiveEvents({event}); }

void OnvifEvent::receiveEvents(const QList<OnvifEventInfo>& events) {
    for (const OnvifEventInfo& event : events)
        if (!event.dataName.isEmpty()) emit receiveEvent(device_->onvifAddr, event);
    pullMessage(kPullTimeout);
}
