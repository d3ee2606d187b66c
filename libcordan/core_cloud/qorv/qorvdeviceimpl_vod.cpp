// Playback of a cloud camera's recordings over the agent's history
// commands: month and day queries, start, stop, pause, resume, seek and
// speed. The playback channel is the camera channel; handles are unused.
#include "core_base/cordanlog.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvhistorytime.h"
#include "core_cloud/qorv/qorvjsontext.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_common/wyvmessagepara.h"
#include "core_common/wyvmessageparse.h"

namespace {

const char* const kTag = QorvDeviceImpl::kLogTag;
constexpr int kDayListPageSize = 20;
constexpr int kCmdVodSpeed = 16777270;
constexpr int kCidVodSpeed = 999999;

bool sdkReady(QorvNetSDK* sdk) {
    if (sdk->isReady()) return true;
    CORDAN_WARNING(kTag) << "sdk not ready";
    return false;
}

}  // namespace

WyvRetError QorvDeviceImpl::vodQueryMonth(unsigned channel, const VodQueryMonth& query, int& result, int waitMs) {
    // A mask from an earlier month must not leak into this one.
    int mask = 0;
    if (connHistoryDays(static_cast<int>(channel), query.year, query.month, mask, waitMs) != 0) return Failed;
    result = mask;
    return Success;
}

WyvRetError QorvDeviceImpl::vodQueryDay(unsigned channel, const VodQueryDay& query, QList<VodFragment>& fragments,
                                        int waitMs) {
    const int day = query.begin.toString(QStringLiteral("yyyyMMdd")).toInt();
    const qint64 start = QorvHistoryTime::toNumber(query.begin);
    int sum = 0;
    for (int page = 1;; ++page) {
        int total = 0;
        QList<VodFragment> pageList;
        if (connHistoryDayList(static_cast<int>(channel), day, start, page, kDayListPageSize, total, pageList,
                               waitMs) != 0)
            return Failed;
        if (pageList.isEmpty()) return Failed;  // also a day without recordings
        fragments.append(pageList);
        sum += pageList.size();
        if (sum >= total) return Success;
    }
}

WyvRetError QorvDeviceImpl::vodStart(unsigned channel, const VodStartPara& para, unsigned& playbackId) {
    if (!sdkReady(sdk())) return NotInited;
    if (getVodStreamEnabled(channel)) {
        CORDAN_WARNING(kTag) << QStringLiteral("%1 --> vod already start").arg(getDebugTitle());
        return AlreadyDone;
    }
    resetVodAVQueue(channel);
    setVodStreamEnabled(channel, true);
    const int rc = connHistoryPlay(static_cast<int>(channel), QorvHistoryTime::toNumber(para.seek));
    if (rc == 0) return Success;
    setVodStreamEnabled(channel, false);
    CORDAN_ERROR(kTag) << QStringLiteral("%1 --> vod start %2 err %3").arg(getDebugTitle()).arg(playbackId).arg(rc);
    return Failed;
}

WyvRetError QorvDeviceImpl::vodStop(unsigned channel, unsigned) {
    if (!sdkReady(sdk())) return NotInited;
    if (!getVodStreamEnabled(channel)) return AlreadyDone;
    const int rc = connHistoryPause(static_cast<int>(channel), 0);
    setVodStreamEnabled(channel, false);
    return rc != 0 ? Failed : Success;
}

WyvRetError QorvDeviceImpl::vodPause(unsigned channel, unsigned) {
    if (!sdkReady(sdk())) return NotInited;
    if (!getVodStreamEnabled(channel)) {
        CORDAN_WARNING(kTag) << QStringLiteral("%1 --> vod not start").arg(getDebugTitle());
        return AlreadyDone;
    }
    return connHistoryPause(static_cast<int>(channel), 1) != 0 ? Failed : Success;
}

WyvRetError QorvDeviceImpl::vodResume(unsigned channel, unsigned) {
    if (!sdkReady(sdk())) return NotInited;
    if (!getVodStreamEnabled(channel)) {
        CORDAN_WARNING(kTag) << QStringLiteral("%1 --> vod not start").arg(getDebugTitle());
        return AlreadyDone;
    }
    return connHistoryPlay(static_cast<int>(channel), 0) != 0 ? Failed : Success;
}

WyvRetError QorvDeviceImpl::vodSeek(unsigned channel, unsigned, const QDateTime& to) {
    if (!sdkReady(sdk())) return NotInited;
    if (!getVodStreamEnabled(channel)) {
        CORDAN_WARNING(kTag) << QStringLiteral("%1 --> vod not start").arg(getDebugTitle());
        return AlreadyDone;
    }
    if (connHistoryPause(static_cast<int>(channel), 1) != 0) {
        CORDAN_WARNING(kTag) << QStringLiteral("%1 --> vod pause error before play").arg(getDebugTitle());
        return Failed;
    }
    const int rc = connHistoryPlay(static_cast<int>(channel), QorvHistoryTime::toNumber(to));
    if (rc == 0) return Success;
    setVodStreamEnabled(channel, false);
    CORDAN_ERROR(kTag) << QStringLiteral("%1 --> vod seek err %2").arg(getDebugTitle()).arg(rc);
    return Failed;
}

WyvRetError QorvDeviceImpl::vodSetSpeed(unsigned channel, unsigned, int speed) {
    char text[256];
    if (WyvMessageParse::buildVodSpeed(speed, text, sizeof text) < 0) return Failed;
    QVariantMap cmd;
    cmd.insert(QStringLiteral("Cmd"), kCmdVodSpeed);
    cmd.insert(QStringLiteral("Param"), QString::fromUtf8(text));
    cmd.insert(QStringLiteral("Seq"), iotSeq_.load());
    return connExecIOTCmd(static_cast<int>(channel), kCidVodSpeed, QorvJsonText::compact(cmd)) != 0 ? Failed : Success;
}
