#pragma once
// DeviceRegistry: the LAN devices a runtime's library callbacks may reach,
// and the search table its LAN answers are merged into. The device key is
// the device's DeviceAbstract address, the user data of its library calls;
// registering a key again replaces the entry. One std::mutex guards both
// maps; a look-up holds it for the look-up only.
#include <QHash>
#include <QSharedPointer>
#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

#include "core_base/cordan_global.h"
#include "core_base/deviceabstract.h"

class CORDAN_EXPORT DeviceRegistry {
public:
    void registerDevice(quintptr key, const QSharedPointer<DeviceAbstract>& device);
    void unregisterDevice(quintptr key);
    // A copy of the registered pointer, null when the key is unknown.
    QSharedPointer<DeviceAbstract> findDevice(quintptr key);
    int deviceCount();
    // The registered devices, the most recently registered first.
    std::vector<QSharedPointer<DeviceAbstract>> newestFirst();

    // Runs `work` on the search table with the lock held.
    template <class Work>
    auto withSearchTable(Work work) {
        std::lock_guard<std::mutex> lock(mutex_);
        return work(searchTable_);
    }
    // Removes the records found more than `limitMs` before `nowMs`.
    void ageSearchTable(uint64_t nowMs, uint64_t limitMs);
    // The stored record of a serial number; false when there is none.
    bool searchRecord(const QString& serialNo, WyvDevSrchUserData* out);
    int searchRecordCount();

private:
    struct Entry {
        QSharedPointer<DeviceAbstract> device;
        uint64_t order = 0;
    };
    std::mutex mutex_;
    uint64_t nextOrder_ = 0;
    QHash<quintptr, Entry> devices_;
    QHash<QString, WyvDevSrchUserData> searchTable_;
};
