// The playback queries of the pool: each answers its requester, also when
// the device refused (days 0, an empty list); a device not added gets no
// answer.

#include "core_common/wyvmessagepara.h"
#include "core_facade/wyvnetdevice.h"
#include "ipc/ipcdaemonworker.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "ipc/vodfragmentmerge.h"
#include "ipcdaemonworker_log.h"
#include "ipcdevicesteps.h"

namespace {

constexpr int kQueryMs = 5000;

}  // namespace

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_VOD_QUERY_MONTH>(const QVariant &var1, const QVariant &var2,
                                                            const QVariant &var3)
{
    const QString sn = var1.toString();
    const DevicePtr dev = idmwk::addedDevice(sn);
    if (!dev) {
        return -1;
    }
    // A variant of another type gives a query of zeros.
    const VodQueryMonth query = var3.value<VodQueryMonth>();
    int days = 0;
    const int rc = dev->vodQueryMonth(var2.toUInt(), query, days, kQueryMs);
    if (rc != 0) {
        idmwk::error(QStringLiteral("vod qry month err ") + QString::number(rc));
        emit IPCEvent::Instance()->sig_vodQueryMonth(sn, query.queryId, query.year, query.month, 0);
        return -1;
    }
    emit IPCEvent::Instance()->sig_vodQueryMonth(sn, query.queryId, query.year, query.month, days);
    return 0;
}

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_VOD_QUERY_DAY>(const QVariant &var1, const QVariant &var2,
                                                          const QVariant &var3)
{
    const QString sn = var1.toString();
    const DevicePtr dev = idmwk::addedDevice(sn);
    if (!dev) {
        return -1;
    }
    const VodQueryDay query = var3.value<VodQueryDay>();
    QList<VodFragment> fragments;
    const int rc = dev->vodQueryDay(var2.toUInt(), query, fragments, kQueryMs);
    if (rc != 0) {
        idmwk::error(QStringLiteral("vod qry day err ") + QString::number(rc));
        emit IPCEvent::Instance()->sig_vodQueryDay(sn, query.queryId, QVariant::fromValue(QList<VodFragment>()));
        return -1;
    }
    emit IPCEvent::Instance()->sig_vodQueryDay(sn, query.queryId, QVariant::fromValue(mergeVodFragments(fragments)));
    return 0;
}
