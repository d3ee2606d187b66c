// What the agent pushes over the session WebSocket, dispatched to the cloud
// devices: A/V frames, IoT commands (answered for "t" 0) and close notices;
// and the loss of the WebSocket itself. Anything unusable is dropped with
// at most one log line, and the socket stays up.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QTimer>

#include "core_base/cordanlog.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvjsontext.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/qorv/qorvreply.h"
#include "core_cloud/qorv/qorvwebsocket.h"

namespace {

const char* const kTag = "(qorvsdk)";

// "Cmd" values of an IoT command's "pbs" that the devices act on.
constexpr int kCmdLiveSdp = 16777268;
constexpr int kCmdVodSdp = 16777269;
constexpr int kCmdVodEnd = 16777272;

int intOf(const QJsonValue& v) { return QorvReply::toInt(v.toVariant()); }

}  // namespace

template <>
void QorvNetSDK::handleWebSocketBinaryMsg<QorvNetSDK::QORV_WS_AV_CALLBACK>(const QJsonObject& message,
                                                                          const QByteArray&) {
    const QJsonObject body = message.value(QLatin1String("body")).toObject();
    const QString did = body.value(QLatin1String("did")).toString();
    const int source = intOf(body.value(QLatin1String("source")));
    // No device has an empty id worth feeding.
    const QSharedPointer<QorvDeviceImpl> device = did.isEmpty() ? nullptr : getQorvDevice(did);
    if (!device) {
        CORDAN_WARNING(kTag) << QStringLiteral("%1 dev is null").arg(did);
        return;
    }
    if (source == 0 || source == 1) device->handleLiveData(body.toVariantMap());
    else if (source == 2) device->handleVodData(body.toVariantMap());
}

template <>
void QorvNetSDK::handleWebSocketBinaryMsg<QorvNetSDK::QORV_WS_CONNQEIOTCMDCB>(const QJsonObject& message,
                                                                             const QByteArray& raw) {
    const QJsonObject body = message.value(QLatin1String("body")).toObject();
    const QString did = body.value(QLatin1String("did")).toString();
    const QJsonArray cmds = body.value(QLatin1String("cmds")).toArray();
    const int t = intOf(body.value(QLatin1String("t")));

    if (t == 0) {
        // The answer is the command itself under our session id, every other
        // byte as received (a 64-bit "callid" must come back exact); it
        // leaves after the command has been applied below. The agent waits 2 s.
        const QByteArray bytes =
            QorvJsonText::withTopLevelMember(raw, "session_id", QorvJsonText::jsonString(getSessionID()));
        QTimer::singleShot(0, this, [this, bytes] {
            QMetaObject::invokeMethod(socket_, "sendBinaryMessage", Qt::QueuedConnection,
                                      Q_ARG(QByteArray, bytes));
        });
    }

    const QSharedPointer<QorvDeviceImpl> device = did.isEmpty() ? nullptr : getQorvDevice(did);
    if (!device) {
        CORDAN_WARNING(kTag) << QStringLiteral("%1 dev is null").arg(did);
        return;
    }
    int dropped = 0;
    for (const QJsonValue& entry : cmds) {
        const auto decoded = QByteArray::fromBase64Encoding(
            entry.toObject().value(QLatin1String("pbs")).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const QByteArray pbs = decoded ? decoded.decoded : QByteArray();
        const QJsonDocument cmd = QJsonDocument::fromJson(pbs);
        if (!cmd.isObject()) {
            ++dropped;
            continue;
        }
        CORDAN_DEBUG(kTag) << QStringLiteral("pbs:  %1").arg(QString::fromUtf8(pbs));
        const QJsonObject command = cmd.object();
        const int code = intOf(command.value(QLatin1String("Cmd")));
        const QByteArray param = command.value(QLatin1String("Param")).toString().toUtf8();
        if (code == kCmdLiveSdp) device->handleLiveSdp(param);
        else if (code == kCmdVodSdp) device->handleVodSdp(param);
        else if (code == kCmdVodEnd) device->handleVodEnd(param);
    }
    if (dropped > 0)
        CORDAN_WARNING(kTag) << QStringLiteral("%1 iot cmds: %2 entries not Base64 JSON, dropped").arg(did).arg(dropped);
}

template <>
void QorvNetSDK::handleWebSocketBinaryMsg<QorvNetSDK::QORV_WS_CLOSECONNCALLBACK>(const QJsonObject& message,
                                                                                const QByteArray&) {
    // The device id of a close notice sits at the top level.
    const QString did = message.value(QLatin1String("did")).toString();
    const QSharedPointer<QorvDeviceImpl> device = did.isEmpty() ? nullptr : getQorvDevice(did);
    if (!device) {
        CORDAN_WARNING(kTag) << QStringLiteral("%1 dev is null").arg(did);
        return;
    }
    CORDAN_INFO(kTag) << QStringLiteral("recv %1 close conn msg").arg(did);
    device->setConnectStatus(AbnormalDisconnect);
}

void QorvNetSDK::onWebSocketBinMsgReceived(const QByteArray& message) {
    const QJsonDocument doc = QJsonDocument::fromJson(message);
    if (!doc.isObject()) return;
    const QJsonObject object = doc.object();
    const QString method = object.value(QLatin1String("method")).toString();
    if (method == QLatin1String("AudioVideoCallback"))
        handleWebSocketBinaryMsg<QORV_WS_AV_CALLBACK>(object, message);
    else if (method == QLatin1String("ConnQeiotCmdCB"))
        handleWebSocketBinaryMsg<QORV_WS_CONNQEIOTCMDCB>(object, message);
    else if (method == QLatin1String("CloseconnCallback"))
        handleWebSocketBinaryMsg<QORV_WS_CLOSECONNCALLBACK>(object, message);
}

void QorvNetSDK::onWsDisconnected() {
    CORDAN_ERROR(kTag) << "ws disconnected --> update devices connect status...";
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : registry_)
        if (auto device = qSharedPointerDynamicCast<QorvDeviceImpl>(entry)) device->setConnectStatus(AbnormalDisconnect);
}
