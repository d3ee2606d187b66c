#include "onvif/onvifthread.h"

#include <QDateTime>
#include <QMetaObject>

#include <algorithm>

#include "onvif/onvifdevice.h"

namespace {

constexpr unsigned long kTickMs = 100;

// A picture triple before the camera is asked: value 0 within 0 to 255.
OnvifImageSetting defaultImageSetting() {
    OnvifImageSetting s;
    s.brightnessMax = s.colorSaturationMax = s.contrastMax = s.sharpnessMax = 255;
    return s;
}

}  // namespace

OnvifThread::OnvifThread() {
    qRegisterMetaType<OnvifDeviceData>("OnvifDeviceData");
    qRegisterMetaType<OnvifEventInfo>("OnvifEventInfo");
}

OnvifThread::~OnvifThread() {
    stopFlag_ = true;
    wait();
    std::lock_guard<std::mutex> lock(mutex_);
    qDeleteAll(registry_);
}

QList<OnvifDevice*> OnvifThread::devices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return registry_;
}

int OnvifThread::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(queue_.size());
}

void OnvifThread::append(const OnvifDeviceData& deviceData, const QString& cmd, const QVariant& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(registry_.begin(), registry_.end(),
                           [&](OnvifDevice* d) { return d->getOnvifAddr() == deviceData.onvifAddr; });
    OnvifDevice* device = nullptr;
    if (it != registry_.end()) {
        device = *it;
    } else {
        device = new OnvifDevice(&network_);
        registry_.append(device);
    }
    device->setDeviceData(deviceData);
    disconnect(device, &OnvifDevice::receiveEvent, this, &OnvifThread::receiveEvent);
    connect(device, &OnvifDevice::receiveEvent, this, &OnvifThread::receiveEvent);
    queue_.push_back({device, cmd, data});
}

void OnvifThread::stop() { stopFlag_ = true; }

void OnvifThread::run() {
    while (!stopFlag_) {
        if (!busy_) QMetaObject::invokeMethod(this, "work", Qt::AutoConnection);
        QThread::msleep(kTickMs);
    }
    stopFlag_ = false;
    busy_ = false;
}

void OnvifThread::work() {
    // Requests wait in nested event loops, where further queued work() calls
    // arrive; they find the worker busy and leave the queue in order.
    if (busy_.exchange(true)) return;
    Command command{nullptr, QString(), QVariant()};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) {
            busy_ = false;
            return;
        }
        command = queue_.front();
        queue_.pop_front();
        // Only a facade still registered is used; "remove" drops the rest.
        if (!registry_.contains(command.device)) command.device = nullptr;
    }
    if (command.device) execute(command.device, command.cmd, command.data.toList());
    busy_ = false;
}

void OnvifThread::execute(OnvifDevice* device, const QString& cmd, const QVariantList& data) {
    const QString url = device->getOnvifAddr();
    if (cmd == QLatin1String("remove")) {
        std::lock_guard<std::mutex> lock(mutex_);
        registry_.removeAll(device);
        // Commands queued behind the removal must not reach the facade.
        queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const Command& c) { return c.device == device; }),
                     queue_.end());
        device->deleteLater();
    } else if (cmd == QLatin1String("systemReboot")) {
        device->systemReboot();
    } else if (cmd == QLatin1String("setDateTime")) {
        device->setDateTime(QDateTime::currentDateTimeUtc(), false);
    } else if (cmd == QLatin1String("getServices")) {
        device->getServices();
        if (device->getMediaAddr().isEmpty() || device->getPtzAddr().isEmpty()) device->getCapabilities();
    } else if (cmd == QLatin1String("getEvent")) {
        device->getEvent(QStringLiteral("PT600S"));
    } else if (cmd == QLatin1String("snapImage")) {
        emit receiveImage(url, device->snapImage(data.value(0).toString()));
    } else if (cmd == QLatin1String("getVideoSources")) {
        QVariantList list;
        for (const OnvifVideoSource& s : device->getVideoSources())
            list << s.token << s.framerate << s.width << s.height << s.brightness << s.colorSaturation << s.contrast
                 << s.sharpness;
        emit receiveResult(url, cmd, list);
    } else if (cmd == QLatin1String("getImageSetting")) {
        OnvifImageSetting s = defaultImageSetting();
        const QString source = data.value(0).toString();
        device->getImageOption(source, s);
        device->getImageSetting(source, s);
        const QVariantList list = {s.brightness,    s.colorSaturation,    s.contrast,    s.sharpness,
                                   s.brightnessMin, s.brightnessMax,      s.colorSaturationMin,
                                   s.colorSaturationMax, s.contrastMin,   s.contrastMax, s.sharpnessMin,
                                   s.sharpnessMax};
        emit receiveResult(url, cmd, list);
    } else if (cmd == QLatin1String("setImageSetting")) {
        OnvifImageSetting s = defaultImageSetting();
        s.brightness = data.value(1).toInt();
        s.colorSaturation = data.value(2).toInt();
        s.contrast = data.value(3).toInt();
        s.sharpness = data.value(4).toInt();
        device->setImageSetting(data.value(0).toString(), s);
    }
}
