#include "core_lan/landeviceabstract.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

#include <drevik/drevik_sadp.h>
#include <tolvan_sdk.h>

#include "core_base/cordanlog.h"
#include "core_common/wyvmessagepara.h"
#include "core_common/wyvmessageparse.h"
#include "core_lan/followupthread.h"
#include "core_lan/lansearchsources.h"

namespace {

const char* const kTag = "(ldvastt)";
constexpr int kTextCapacity = 4096;

// What the LAN requests need of the search record, copied in one step.
struct LanTarget {
    int source = 0;
    uint8_t peer[128] = {};
    QByteArray mac;
    QByteArray address;
};

LanTarget targetOf(const WyvDevSrchUserData& record) {
    LanTarget target;
    target.source = record.searchSource;
    const int size = record.peerSize < 0 ? 0 : std::min<int>(record.peerSize, sizeof target.peer);
    std::memcpy(target.peer, record.peer, static_cast<size_t>(size));
    target.mac = QByteArray(record.mac, static_cast<int>(strnlen(record.mac, sizeof record.mac)));
    target.address = QByteArray(record.address, static_cast<int>(strnlen(record.address, sizeof record.address)));
    return target;
}

// The settings text for the log: the protected password and its IV are
// left out, the rest stays readable.
QString masked(const char* text, int length) {
    static const QRegularExpression secret(QStringLiteral("(\"(?:Password|EncryptKey)\"\\s*:\\s*\")[^\"]*(\")"));
    return QString::fromUtf8(text, length).replace(secret, QStringLiteral("\\1***\\2"));
}

}  // namespace

LanDeviceAbstract::LanDeviceAbstract(int channelCount, int streamCount, bool withPlayback, const LanContext& lan)
    : DeviceAbstract(channelCount, streamCount, withPlayback), lan_(lan) {}

LanDeviceAbstract::~LanDeviceAbstract() = default;

WyvRetError LanDeviceAbstract::lanSetNetwork(const char* nvrMac, const WyvNetPara& para) {
    const LanTarget target = targetOf(getUserData());
    const QByteArray serial = serialNumber().toUtf8();
    QByteArray text(kTextCapacity, '\0');
    if (target.source == lansearch::kSearchLibrary) {
        const QByteArray user = getUserName().toUtf8();
        const QByteArray password = getPassword().toUtf8();
        const int length =
            WyvMessageParse::buildNetwork2(nvrMac, target.mac.constData(), serial.constData(), user.constData(),
                                           password.constData(), para, text.data(), kTextCapacity);
        if (length <= 0) {
            CORDAN_ERROR(kTag) << QString("lan build network 2 err %1").arg(length);
            return BuildFailed;
        }
        CORDAN_DEBUG(kTag) << QString::asprintf("set eth msg:%s, len:%d",
                                                masked(text.constData(), length).toUtf8().constData(), length);
        drevik_sadp_peer_s peer;
        std::memcpy(&peer, target.peer, sizeof peer);
        const int rc = drevik_sadp_set_eth(text.constData(), length, &peer);
        if (rc == DREVIK_SADP_RET_SUCCESS) return Success;
        CORDAN_ERROR(kTag) << QString("%1 --> dk lan set eth err %2").arg(getDebugTitle()).arg(rc);
        return DeviceError;
    }
    const int length = WyvMessageParse::buildNetwork(nvrMac, target.mac.constData(), serial.constData(), "", "", para,
                                                     text.data(), kTextCapacity);
    if (length <= 0) {
        CORDAN_ERROR(kTag) << QString("lan build network err %1").arg(length);
        return BuildFailed;
    }
    CORDAN_DEBUG(kTag) << QString::asprintf("tl set eth msg:%s, len:%d",
                                            masked(text.constData(), length).toUtf8().constData(), length);
    uint8_t peer[sizeof target.peer];
    std::memcpy(peer, target.peer, sizeof peer);
    const int rc = TOLVAN_LanSetNet(text.constData(), length, peer);
    if (rc == TOLVAN_OK) return Success;
    CORDAN_ERROR(kTag) << QString("tl lan set eth err %1").arg(rc);
    return DeviceError;
}

WyvRetError LanDeviceAbstract::lanSetFactoryTestMode(int mode) {
    const LanTarget target = targetOf(getUserData());
    if ((target.source == lansearch::kTolvanBroadcast || target.source == lansearch::kTolvanMulticast) &&
        (target.address.isEmpty() || target.address == "0.0.0.0")) {
        CORDAN_WARNING(kTag)
            << QString("lan set factory test mode invalid [%1]").arg(QString::fromUtf8(target.address));
        return Failed;
    }
    if (target.source == lansearch::kSearchLibrary) {
        drevik_sadp_peer_s peer;
        std::memcpy(&peer, target.peer, sizeof peer);
        const int rc = drevik_sadp_set_factory_test_mode(mode, &peer);
        if (rc == DREVIK_SADP_RET_SUCCESS) return Success;
        CORDAN_ERROR(kTag) << QString("dk lan set factory test mode err %1").arg(rc);
        return DeviceError;
    }
    uint8_t peer[sizeof target.peer];
    std::memcpy(peer, target.peer, sizeof peer);
    const int rc = TOLVAN_LanSetFactoryTestMode(static_cast<uint32_t>(mode), peer);
    if (rc == TOLVAN_OK) return Success;
    CORDAN_ERROR(kTag) << QString("tl lan set factory test mode err %1").arg(rc);
    return DeviceError;
}

void LanDeviceAbstract::syncTimeLater() {
    const QSharedPointer<DeviceAbstract> self = sharedFromThis();
    if (!self || !lan_.followups) {
        CORDAN_WARNING(kTag) << QString("%1 --> time sync left undone").arg(getDebugTitle());
        return;
    }
    lan_.followups->post(this, [self] {
        const WyvRetError synced = self->syncDeviceTime();
        if (synced != Success)
            CORDAN_ERROR(kTag) << QString("%1 --> sync sys time err %2").arg(self->getDebugTitle()).arg(int(synced));
    });
}
