#pragma once
// Readers of the cloud's device-list and data-point replies (their "body"
// members), shared by the paged, the asynchronous and the full list.
#include <QList>
#include <QVariantMap>

#include <cstdint>

#include "core_base/cordan_global.h"
#include "core_cloud/qorv/qorvdeviceparam.h"

namespace QorvDeviceLists {

// Devices per page of the asynchronous list.
inline constexpr int kAsyncPageSize = 20;
// Pages an asynchronous list asks for at most (5,000 devices): a reported
// count beyond any account must not turn into millions of requests.
inline constexpr int64_t kMaxAsyncPages = 250;

// The pages of kAsyncPageSize that hold `deviceCount` devices, at most
// kMaxAsyncPages; 0 for a count of 0 or less.
CORDAN_EXPORT int64_t asyncPageCount(int64_t deviceCount);

// Milliseconds since the system started (foundTick).
CORDAN_EXPORT uint64_t nowTick();

// The records of a data-point device list ("dids"): did, name, modelCode
// and foundTick, the rest default. An entry without a did names no device
// and is skipped (counted in `skipped`).
CORDAN_EXPORT QList<QorvDeviceParam> fromDpDeviceList(const QVariantMap& body, int* skipped = nullptr);

// The records of a full device list: "owner_dids", "share_dids" and
// "admin_dids" in that order, every member filled.
CORDAN_EXPORT QList<QorvDeviceParam> fromDeviceList(const QVariantMap& body);

// The value of the first data point 19 in "items" / "dps" of a dpget reply;
// false when there is none.
CORDAN_EXPORT bool onlineFromDpGet(const QVariantMap& body, int& online);

}  // namespace QorvDeviceLists
