// The data-point reply reader: the online state (data point 19) out of a
// dpget reply, and the data-point page reader beside it.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "core_cloud/qorv/qorvdevicelists.h"
#include "core_cloud/qorv/qorvreply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QVariantMap reply = QorvReply::parseObject(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    const QVariantMap body = reply.value(QStringLiteral("body")).toMap();
    int online = -12345;
    QorvDeviceLists::onlineFromDpGet(body, online);
    int skipped = 0;
    QorvDeviceLists::fromDpDeviceList(body, &skipped);
    QorvReply::resultOf(reply);
    return 0;
}
