// Steering, presets, data points (to the cloud API, not the agent), the
// device clock and talk audio of a cloud camera.
#include <QDateTime>

#include "core_base/cordanlog.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvnetsdk.h"

namespace {

const char* const kTag = QorvDeviceImpl::kLogTag;
constexpr int kDpTimeZone = 61;
constexpr int kDpClock = 63;
constexpr int kDpPtzCenter = 2506;

QVariantMap dataPoint(int id, qint64 value) {
    QVariantMap dp;
    dp.insert(QStringLiteral("dp_id"), id);
    dp.insert(QStringLiteral("dp_chan"), 0);
    dp.insert(QStringLiteral("dp_type"), 1);
    dp.insert(QStringLiteral("val_int64"), value);
    return dp;
}

// Function codes of the direction and lens commands 0-12; 9 and 10 are
// crossed on purpose.
const int kPtzFuncCodes[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 22, 21, 23, 24};

}  // namespace

WyvRetError QorvDeviceImpl::ptzControl(int channel, WyvPtzCommand command, int, int param2) {
    const int cmd = static_cast<int>(command);
    int rc = 0;
    if (cmd >= 0 && cmd <= 12) {
        rc = connPTZCtrl(channel, kPtzFuncCodes[cmd]);
    } else if (cmd == PtzCenter) {
        rc = dpSetImpl(0, QVariantList{dataPoint(kDpPtzCenter, 1)});
    } else if (cmd == PtzAddPreset) {
        rc = connPSPAdd(channel, QString::number(param2));
    } else if (cmd == PtzDeletePreset || cmd == PtzCallPreset) {
        QMap<QString, int> presets;
        rc = connPSPList(channel, presets);
        const QString name = QString::number(param2);
        if (rc == 0 && !presets.contains(name)) {
            // Doing nothing is not success.
            CORDAN_ERROR(kTag) << QStringLiteral("%1 --> preset %2 not listed").arg(getDebugTitle(), name);
            return Failed;
        }
        if (rc == 0)
            rc = cmd == PtzDeletePreset ? connPSPDel(channel, presets.value(name))
                                        : connPSPCall(channel, presets.value(name));
    }
    // 13, 14 and unknown commands send nothing.
    if (rc != 0) {
        CORDAN_ERROR(kTag) << QStringLiteral("%1 --> ptz ctrl cmd %2 err %3").arg(getDebugTitle()).arg(cmd).arg(rc);
        return Failed;
    }
    return Success;
}

int QorvDeviceImpl::dpSetImpl(int, const QVariantList& dps) {
    static const Command dpSet{"", "%1 --> dp set request ret %2", "%1 --> dp set reply %2"};
    QVariantMap dpcmd;
    dpcmd.insert(QStringLiteral("t"), 1);
    dpcmd.insert(QStringLiteral("did"), getCloudID());
    dpcmd.insert(QStringLiteral("dpv_count"), dps.size());
    dpcmd.insert(QStringLiteral("dps"), dps);
    dpcmd.insert(QStringLiteral("timestamp"), QDateTime::currentMSecsSinceEpoch());
    QVariantMap request;
    request.insert(QStringLiteral("access_token"), sdk()->getAccessToken());
    request.insert(QStringLiteral("dpcmd"), dpcmd);
    const QByteArray url = sdk()->getDPSetUrl().toUtf8();
    if (url.isEmpty()) {  // no region set: nowhere to send it, and never the agent
        CORDAN_ERROR(kTag) << QString::fromLatin1(dpSet.requestText).arg(getDebugTitle()).arg(-99);
        return -1;
    }
    const Command toCloud{url.constData(), dpSet.requestText, dpSet.replyText};
    QVariantMap reply;
    return runCommand(toCloud, request, reply);
}

WyvRetError QorvDeviceImpl::syncDeviceTime() {
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 offsetMinutes = now.offsetFromUtc() / 60;
    const int rc = dpSetImpl(0, QVariantList{dataPoint(kDpTimeZone, offsetMinutes),
                                             dataPoint(kDpClock, QDateTime::currentMSecsSinceEpoch())});
    if (rc == 0) return Success;
    CORDAN_ERROR(kTag) << QStringLiteral("%1 --> sync device time %2").arg(getDebugTitle()).arg(rc);
    return Failed;
}

WyvRetError QorvDeviceImpl::startTalk(int channel) { return connTalkbackPlay(channel) != 0 ? Failed : Success; }
WyvRetError QorvDeviceImpl::stopTalk(int channel) { return connTalkbackPause(channel) != 0 ? Failed : Success; }

int QorvDeviceImpl::writeAudioData(int channel, const char* data, int length) {
    static const Command write{"writeavdata", "%1 --> write audio data request ret %2",
                               "%1 --> write audio data reply %2"};
    const QByteArray bytes = data && length > 0 ? QByteArray(data, length) : QByteArray();
    QVariantMap av;
    av.insert(QStringLiteral("did"), getCloudID());
    av.insert(QStringLiteral("iframe"), false);
    av.insert(QStringLiteral("av_format"), 21);
    av.insert(QStringLiteral("av_channel"), channel);
    // A failed packet still uses up its number.
    av.insert(QStringLiteral("av_seq"), talkSeq_.fetch_add(1));
    av.insert(QStringLiteral("timestamp_ms"), QDateTime::currentMSecsSinceEpoch());
    av.insert(QStringLiteral("source"), 1);
    av.insert(QStringLiteral("payload"), QString::fromLatin1(bytes.toBase64()));
    QVariantMap request;
    request.insert(QStringLiteral("session_id"), sdk()->getSessionID());
    request.insert(QStringLiteral("av"), av);
    QVariantMap reply;
    return runCommand(write, request, reply);
}

WyvRetError QorvDeviceImpl::sendTalkData(int channel, char* data, int length) {
    return writeAudioData(channel, data, length) != 0 ? Failed : Success;
}
