// The dispatch of agent WebSocket messages (QorvNetSDK's
// onWebSocketBinMsgReceived) against a registry of one cloud device. The
// first byte picks how the rest is used: as the whole message, as the
// Base64-wrapped "pbs" of an IoT command, or as an A/V record's body.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QSharedPointer>

#include <cstddef>
#include <cstdint>

#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvnetsdk.h"

namespace {

QByteArray wrapped(uint8_t mode, const QByteArray& rest) {
    switch (mode % 3) {
    case 1: {
        QJsonObject cmd{{"pbs", QString::fromLatin1(rest.toBase64())}};
        QJsonObject body{{"t", int(mode & 4 ? 0 : 1)}, {"did", "fuzz-dev"}, {"cmds", QJsonArray{cmd}}};
        return QJsonDocument(QJsonObject{{"method", "ConnQeiotCmdCB"}, {"callid", 1}, {"body", body}})
            .toJson(QJsonDocument::Compact);
    }
    case 2: {
        QByteArray msg = R"({"method":"AudioVideoCallback","body":)";
        return msg + rest + "}";
    }
    default:
        return rest;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "cordan_cloud_dispatch_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QSharedPointer<QorvDeviceImpl> device = [] {
        auto d = QSharedPointer<QorvDeviceImpl>::create(1, 1);
        QorvDeviceParam p;
        p.did = "fuzz-dev";
        d->setParam(p);
        QorvNetSDK::Instance()->markDevicePointer(d);
        return d;
    }();
    if (size == 0) return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
    QMetaObject::invokeMethod(QorvNetSDK::Instance(), "onWebSocketBinMsgReceived", Qt::DirectConnection,
                              Q_ARG(QByteArray, wrapped(data[0], rest)));
    // Answers to IoT commands leave through posted events.
    QCoreApplication::processEvents();
    return 0;
}
