#include "core_lan/deviceregistry.h"

#include <algorithm>

void DeviceRegistry::registerDevice(quintptr key, const QSharedPointer<DeviceAbstract>& device) {
    QSharedPointer<DeviceAbstract> previous;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        previous = devices_.value(key).device;
        devices_.insert(key, Entry{device, nextOrder_++});
    }
    // A replaced device may be the last reference: it goes outside the lock.
}

void DeviceRegistry::unregisterDevice(quintptr key) {
    Entry removed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        removed = devices_.take(key);
    }
}

QSharedPointer<DeviceAbstract> DeviceRegistry::findDevice(quintptr key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_.value(key).device;
}

int DeviceRegistry::deviceCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(devices_.size());
}

std::vector<QSharedPointer<DeviceAbstract>> DeviceRegistry::newestFirst() {
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& entry : devices_) entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order > b.order; });
    std::vector<QSharedPointer<DeviceAbstract>> out;
    out.reserve(entries.size());
    for (Entry& entry : entries) out.push_back(std::move(entry.device));
    return out;
}

void DeviceRegistry::ageSearchTable(uint64_t nowMs, uint64_t limitMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = searchTable_.begin(); it != searchTable_.end();) {
        if (nowMs >= it->foundAt && nowMs - it->foundAt > limitMs)
            it = searchTable_.erase(it);
        else
            ++it;
    }
}

bool DeviceRegistry::searchRecord(const QString& serialNo, WyvDevSrchUserData* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = searchTable_.constFind(serialNo);
    if (it == searchTable_.constEnd()) return false;
    if (out) *out = *it;
    return true;
}

int DeviceRegistry::searchRecordCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(searchTable_.size());
}
