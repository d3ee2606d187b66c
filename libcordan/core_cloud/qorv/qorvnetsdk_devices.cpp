// The account's devices: the paged data-point device list with one online
// query per device, the device count, the asynchronous list whose devices
// arrive one by one from the thread pool, and the full device list.
#include <QThreadPool>

#include "core_base/cordanlog.h"
#include "core_cloud/qorv/qorvdevicelists.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/qorv/qorvreply.h"

namespace {

const char* const kTag = "(qorvsdk)";
constexpr int kTimeoutMs = 5000;
constexpr int kPageSize = 50;

QVariantMap pageRequest(const QString& token, int page, int pageSize) {
    QVariantMap body;
    body.insert(QStringLiteral("access_token"), token);
    body.insert(QStringLiteral("page"), page);
    body.insert(QStringLiteral("page_size"), pageSize);
    body.insert(QStringLiteral("get_sub"), 2);
    body.insert(QStringLiteral("state"), 0);
    return body;
}

}  // namespace

int QorvNetSDK::httpGetDevices(QList<QorvDeviceParam>& devices) {
    if (!isReady()) return -1;
    for (int page = 1;; ++page) {
        qint64 total = 0;
        QList<QorvDeviceParam> onePage;
        const int rc = httpGetDevicesOnePage(page, kPageSize, total, onePage, kTimeoutMs);
        if (rc != 0) {
            CORDAN_ERROR(kTag) << QStringLiteral("get device list err %1").arg(rc);
            return rc;
        }
        devices.append(onePage);
        // An empty page ends the list whatever total was reported.
        if (static_cast<qint64>(page) * kPageSize >= total || onePage.isEmpty()) return 0;
    }
}

int QorvNetSDK::httpGetDevicesOnePage(int page, int pageSize, qint64& total, QList<QorvDeviceParam>& devices,
                                      int timeout) {
    QVariantMap reply;
    const int rc = httpRequestPost(getDevListUrl(), pageRequest(getAccessToken(), page, pageSize), timeout, reply);
    if (rc != 0) {
        CORDAN_ERROR(kTag) << QStringLiteral("device list request err: %1").arg(rc);
        return rc;
    }
    const int result = QorvReply::resultOf(reply);
    if (result != 0) {
        CORDAN_ERROR(kTag) << QStringLiteral("get dp device list reply result %1").arg(result);
        return result;
    }
    const QVariantMap body = reply.value(QStringLiteral("body")).toMap();
    total = QorvReply::toInt64(body.value(QStringLiteral("total")));
    int skipped = 0;
    QList<QorvDeviceParam> found = QorvDeviceLists::fromDpDeviceList(body, &skipped);
    if (skipped > 0) CORDAN_WARNING(kTag) << QStringLiteral("device list page %1: %2 entries without did").arg(page).arg(skipped);
    for (QorvDeviceParam& p : found) {
        int online = 0;
        // No state read: 0.
        p.onoffLine = getDevOnline(p.did, online) == 0 ? online : 0;
        devices.append(p);
    }
    return 0;
}

int QorvNetSDK::getDevOnline(const QString& did, int& online) {
    QVariantMap body;
    body.insert(QStringLiteral("access_token"), getAccessToken());
    body.insert(QStringLiteral("did"), did);
    body.insert(QStringLiteral("dpid"), QVariantList{19});
    body.insert(QStringLiteral("real_time"), false);
    QVariantMap reply;
    if (const int rc = postForResult(getDPGetUrl(), body, "request post fail", "dp get reply : ", reply, kTimeoutMs);
        rc != 0)
        return rc;
    return QorvDeviceLists::onlineFromDpGet(reply.value(QStringLiteral("body")).toMap(), online) ? 0 : -1;
}

int QorvNetSDK::deviceStatistics(qint64& count, int timeout) {
    QVariantMap body;
    body.insert(QStringLiteral("access_token"), getAccessToken());
    QVariantMap reply;
    if (const int rc = postForResult(getDevStaticsticUrl(), body, "devicestatistics post fail", "devicestatistics reply: ",
                                     reply, timeout);
        rc != 0)
        return rc;
    count = QorvReply::toInt64(reply.value(QStringLiteral("body")).toMap().value(QStringLiteral("total")));
    return 0;
}

int QorvNetSDK::httpGetDevicesAsync() {
    if (!isReady()) return -1;
    qint64 count = 0;
    if (const int rc = deviceStatistics(count, kTimeoutMs); rc != 0) {
        CORDAN_ERROR(kTag) << QStringLiteral("device statistics ret : %1").arg(rc);
        return rc;
    }
    if (count <= 0) return 0;
    const qint64 pages = QorvDeviceLists::asyncPageCount(count);
    if (pages == QorvDeviceLists::kMaxAsyncPages && count > pages * QorvDeviceLists::kAsyncPageSize)
        CORDAN_WARNING(kTag) << QStringLiteral("device count %1: only the first %2 pages are asked for")
                                    .arg(count)
                                    .arg(pages);
    const QString url = getDevListUrl();
    const QString token = getAccessToken();
    for (int page = 1; page <= pages; ++page) {
        const QVariantMap body = pageRequest(token, page, QorvDeviceLists::kAsyncPageSize);
        if (const int rc = httpRequestPostAsync(url, body); rc != 0) {
            CORDAN_ERROR(kTag) << QStringLiteral("device list request err: %1").arg(rc);
            return rc;
        }
    }
    return 0;
}

void QorvNetSDK::onAsyncReply(const QString& url, const QByteArray& ba) {
    if (url == getDevListUrl()) dpDeviceListCallback(ba);
}

void QorvNetSDK::dpDeviceListCallback(const QByteArray& reply) {
    const QVariantMap object = QorvReply::parseObject(reply);
    const int result = QorvReply::resultOf(object);
    if (result != 0) {
        CORDAN_ERROR(kTag) << QStringLiteral("get dp device list reply result %1").arg(result);
        return;
    }
    for (const QorvDeviceParam& found : QorvDeviceLists::fromDpDeviceList(object.value(QStringLiteral("body")).toMap())) {
        // The singleton outlives every task; each task owns its record.
        QThreadPool::globalInstance()->start([this, found] {
            QorvDeviceParam p = found;
            int online = p.onoffLine;
            // A failed query leaves the default (1, offline).
            if (getDevOnline(p.did, online) == 0) p.onoffLine = online;
            emit sig_deviceSrched(p);
        });
    }
}

void QorvNetSDK::deviceListCallback(const QByteArray& reply) {
    const QVariantMap object = QorvReply::parseObject(reply);
    const int result = QorvReply::resultOf(object);
    if (result != 0) {
        CORDAN_ERROR(kTag) << QStringLiteral("get device list reply result %1").arg(result);
        return;
    }
    for (const QorvDeviceParam& p : QorvDeviceLists::fromDeviceList(object.value(QStringLiteral("body")).toMap()))
        emit sig_deviceSrched(p);
}
