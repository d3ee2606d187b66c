// The device-list reply handlers: the full list (records emitted at once)
// and an asynchronous data-point page (one pool task per device, whose
// online query fails here at once: no helper thread runs). The first byte
// picks the handler.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <cstddef>
#include <cstdint>

#include "core_cloud/qorv/qorvnetsdk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "cordan_cloud_devicelist_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size == 0) return 0;
    const QByteArray reply(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
    const char* handler = data[0] & 1 ? "dpDeviceListCallback" : "deviceListCallback";
    QMetaObject::invokeMethod(QorvNetSDK::Instance(), handler, Qt::DirectConnection, Q_ARG(QByteArray, reply));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return 0;
}
