#include "core_cloud/qorv/qorvdevicelists.h"

#include <time.h>

#include "core_cloud/qorv/qorvreply.h"

namespace QorvDeviceLists {

namespace {

constexpr int kOnlinePoint = 19;

QString text(const QVariantMap& map, const char* key) { return map.value(QLatin1String(key)).toString(); }
int number(const QVariantMap& map, const char* key) { return QorvReply::toInt(map.value(QLatin1String(key))); }

uint64_t unsigned64(const QVariantMap& map, const char* key) {
    const qint64 v = QorvReply::toInt64(map.value(QLatin1String(key)));
    return v > 0 ? static_cast<uint64_t>(v) : 0;
}

}  // namespace

int64_t asyncPageCount(int64_t deviceCount) {
    if (deviceCount <= 0) return 0;
    // Written so that no count overflows.
    const int64_t pages = deviceCount / kAsyncPageSize + (deviceCount % kAsyncPageSize != 0 ? 1 : 0);
    return pages < kMaxAsyncPages ? pages : kMaxAsyncPages;
}

uint64_t nowTick() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

QList<QorvDeviceParam> fromDpDeviceList(const QVariantMap& body, int* skipped) {
    QList<QorvDeviceParam> out;
    int missing = 0;
    for (const QVariant& element : body.value(QStringLiteral("dids")).toList()) {
        const QVariantMap d = element.toMap();
        QorvDeviceParam p;
        p.did = text(d, "did");
        if (p.did.isEmpty()) {
            ++missing;
            continue;
        }
        p.name = text(d, "name");
        p.modelCode = text(d, "mcode");
        p.foundTick = nowTick();
        out.append(p);
    }
    if (skipped) *skipped = missing;
    return out;
}

QList<QorvDeviceParam> fromDeviceList(const QVariantMap& body) {
    QList<QorvDeviceParam> out;
    for (const char* list : {"owner_dids", "share_dids", "admin_dids"}) {
        for (const QVariant& element : body.value(QLatin1String(list)).toList()) {
            const QVariantMap d = element.toMap();
            const QVariantMap bi = d.value(QStringLiteral("bi")).toMap();
            QorvDeviceParam p;
            p.did = text(bi, "did");
            p.hwVer = text(bi, "hw_ver");
            p.swVer = text(bi, "sw_ver");
            p.netQuality = number(bi, "net_quality");
            p.timeZone = text(bi, "time_zone");
            p.localSlat = text(bi, "local_slat");
            p.onoffLine = number(d, "onoff_line");
            p.modelCode = text(d, "model_code");
            p.name = text(d, "name");
            p.modelName = text(d, "model_name");
            p.ownerUid = text(d, "owner_uid");
            p.shareState = number(d, "share_state");
            p.lastOnlineMs = unsigned64(d, "last_onlinems");
            p.ties = number(d, "ties");
            p.ownerAccount = text(d, "owner_account");
            p.foundTick = nowTick();
            out.append(p);
        }
    }
    return out;
}

bool onlineFromDpGet(const QVariantMap& body, int& online) {
    for (const QVariant& item : body.value(QStringLiteral("items")).toList()) {
        for (const QVariant& dp : item.toMap().value(QStringLiteral("dps")).toList()) {
            const QVariantMap point = dp.toMap();
            // 19.0 is 19; 19.5 is not.
            const QVariant id = point.value(QStringLiteral("dp_id"));
            if (!QorvReply::isNumber(id) || id.toDouble() != kOnlinePoint) continue;
            online = QorvReply::toInt(point.value(QStringLiteral("val_int64")));
            return true;
        }
    }
    return false;
}

}  // namespace QorvDeviceLists
