// The cloud device's camera commands: one request each to the agent, all
// through runCommand and its outcome rule. Their routes and log texts are
// the table below.
#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>

#include "core_base/cordanlog.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvhistorytime.h"
#include "core_cloud/qorv/qorvjsontext.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/qorv/qorvreply.h"
#include "core_cloud/web/agentendpoint.h"
#include "core_common/wyvmessageparse.h"

namespace {

const char* const kTag = QorvDeviceImpl::kLogTag;

enum CommandId {
    VideoPlay,
    VideoPause,
    AudioPlay,
    AudioPause,
    TalkbackPlay,
    TalkbackPause,
    VideoQosSet,
    PtzCtrl,
    PspAdd,
    PspCall,
    PspDel,
    PspList,
    HistoryDays,
    HistoryDayList,
    HistoryPlay,
    HistoryPause,
    ExecIotCmd,
};

// The history pause texts do not name the device (see runCommand).
constexpr const char* kHistoryPauseRequest = "request ret ";
constexpr const char* kHistoryPauseReply = "history pause reply: ";

const QorvDeviceImpl::Command kCommands[] = {
    {"connvideoplay", "%1 --> video play request ret %2", "%1 --> conn video play reply %2"},
    {"connvideopause", "%1 --> video pause request ret %2", "%1 --> video pause reply %2"},
    {"connaudioplay", "%1 --> audio play request ret %2", "%1 --> audio play reply %2"},
    {"connaudiopause", "%1 --> audio pause request ret %2", "%1 --> audio pause reply %2"},
    {"conntalkbackplay", "%1 --> talkback play request ret %2", "%1 --> talkback play reply %2"},
    {"conntalkbackpause", "%1 --> talkback pause request ret %2", "%1 --> talkback pause reply %2"},
    {"connvideoqosset", "%1 --> video qos set request ret %2", "%1 --> video qos set reply %2"},
    {"connptzctrl", "%1 --> ptz ctrl request ret %2", "%1 --> ptz ctrl reply %2"},
    {"connpspadd", "%1 --> psp add request ret %2", "%1 --> ptz psp add reply %2"},
    {"connpspcall", "%1 --> psp call request ret %2", "%1 --> ptz psp call reply %2"},
    {"connpspdel", "%1 --> psp del request ret %2", "%1 --> ptz psp del reply %2"},
    {"connpsplist", "%1 --> sps list request ret %2", "%1 --> ptz psp list reply %2"},
    {"connhistorydays", "%1 --> history days request ret %2", "%1 --> history days reply %2"},
    {"connhistorydaylist", "%1 --> history day list request ret %2", "%1 --> history day list reply %2"},
    {"connhistoryplay", "%1 --> history play request ret %2", "%1 --> history play reply %2"},
    {"connhistorypause", kHistoryPauseRequest, kHistoryPauseReply},
    {"connexeciotcmd", "%1 --> iot cmd request ret %2", "%1 --> exec iot cmd reply %2"},
};
static_assert(sizeof(kCommands) / sizeof(kCommands[0]) == ExecIotCmd + 1, "one entry per command");

const QorvDeviceImpl::Command& command(CommandId id) { return kCommands[id]; }

qint64 nowUtcMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString debugText(const QVariantMap& map) {
    QString text;
    QDebug(&text).nospace() << map;
    return text;
}

}  // namespace

// ---- the routine ----

QVariantMap QorvDeviceImpl::baseRequest() {
    QVariantMap request;
    request.insert(QStringLiteral("session_id"), sdk()->getSessionID());
    request.insert(QStringLiteral("did"), getCloudID());
    return request;
}

QVariantMap QorvDeviceImpl::channelRequest(int channel) {
    QVariantMap request = baseRequest();
    request.insert(QStringLiteral("channel"), channel);
    return request;
}

int QorvDeviceImpl::runCommand(const Command& command, QVariantMap request, QVariantMap& reply, int timeoutMs) {
    const QString route = QString::fromLatin1(command.route);
    const QString url = route.startsWith(QLatin1String("http")) ? route : AgentEndpoint::commandUrl(route);
    const bool named = command.requestText != kHistoryPauseRequest;
    if (const int rc = httpRequestPost(url, request, timeoutMs, reply); rc != 0) {
        if (named) CORDAN_ERROR(kTag) << QString::fromLatin1(command.requestText).arg(getDebugTitle()).arg(rc);
        else CORDAN_ERROR(kTag) << QString::fromLatin1(command.requestText) + QString::number(rc);
        return -1;
    }
    // A reply without a numeric "result" is no proof of success.
    const int result = QorvReply::resultOf(reply);
    if (result != 0) {
        if (named) CORDAN_ERROR(kTag) << QString::fromLatin1(command.replyText).arg(getDebugTitle()).arg(result);
        else CORDAN_ERROR(kTag) << QString::fromLatin1(command.replyText) + debugText(reply);
    }
    return result;
}

int QorvDeviceImpl::runCommand(const Command& command, QVariantMap request) {
    QVariantMap reply;
    return runCommand(command, std::move(request), reply);
}

int QorvDeviceImpl::runStartCommand(const Command& command, QVariantMap request) {
    QVariantMap reply;
    const int result = runCommand(command, std::move(request), reply);
    if (result != 0) return result;
    const int code = QorvReply::toInt(reply.value(QStringLiteral("body")).toMap().value(QStringLiteral("code")));
    if (code != 0) CORDAN_ERROR(kTag) << QString::fromLatin1(command.replyText).arg(getDebugTitle()).arg(code);
    return code;
}

// ---- live video, audio and talk ----

int QorvDeviceImpl::connVideoPlay(int channel) {
    QVariantMap request = channelRequest(channel);
    request.insert(QStringLiteral("qos"), 1);
    return runStartCommand(command(VideoPlay), request);
}

int QorvDeviceImpl::connVideoPause(int channel) { return runCommand(command(VideoPause), channelRequest(channel)); }
int QorvDeviceImpl::connAudioPlay(int channel) {
    return runStartCommand(command(AudioPlay), channelRequest(channel));
}
int QorvDeviceImpl::connAudioPause(int channel) { return runCommand(command(AudioPause), channelRequest(channel)); }
int QorvDeviceImpl::connTalkbackPlay(int channel) {
    return runStartCommand(command(TalkbackPlay), channelRequest(channel));
}
int QorvDeviceImpl::connTalkbackPause(int channel) {
    return runCommand(command(TalkbackPause), channelRequest(channel));
}

int QorvDeviceImpl::connVideoQosSet(int channel, int value) {
    // One counter for both kinds: nonzero values rotate through 1..5, zero
    // through 6..10.
    const int32_t counter = qosCounter_.fetch_add(1);
    const int rotation = static_cast<int>(((counter % 5) + 5) % 5);
    const int qos = rotation + (value != 0 ? 1 : 6);
    CORDAN_DEBUG(kTag) << QStringLiteral("value: %1----qos: %2").arg(value).arg(qos);
    QVariantMap request = channelRequest(channel);
    request.insert(QStringLiteral("qos"), qos);
    request.insert(QStringLiteral("speed"), 0);
    return runCommand(command(VideoQosSet), request);
}

WyvRetError QorvDeviceImpl::setVideoQos(int channel, int value) {
    return connVideoQosSet(channel, value) != 0 ? Failed : Success;
}

// ---- PTZ and presets ----

int QorvDeviceImpl::connPTZCtrl(int channel, int funcCode) {
    QVariantMap request = channelRequest(channel);
    request.insert(QStringLiteral("func_code"), funcCode);
    return runCommand(command(PtzCtrl), request);
}

int QorvDeviceImpl::connPSPAdd(int channel, const QString& name) {
    QVariantMap request = channelRequest(channel);
    request.insert(QStringLiteral("psp_name"), name);
    request.insert(QStringLiteral("is_def"), true);
    request.insert(QStringLiteral("psp_id"), -1);
    return runCommand(command(PspAdd), request);
}

int QorvDeviceImpl::connPSPCall(int channel, int id) {
    QVariantMap request = channelRequest(channel);
    request.insert(QStringLiteral("psp_id"), id);
    return runCommand(command(PspCall), request);
}

int QorvDeviceImpl::connPSPDel(int channel, int id) {
    QVariantMap request = channelRequest(channel);
    request.insert(QStringLiteral("psp_id"), id);
    return runCommand(command(PspDel), request);
}

int QorvDeviceImpl::connPSPList(int channel, QMap<QString, int>& presets) {
    QVariantMap reply;
    if (const int rc = runCommand(command(PspList), channelRequest(channel), reply); rc != 0) return rc;
    const QVariantList psps = reply.value(QStringLiteral("body")).toMap().value(QStringLiteral("psps")).toList();
    for (const QVariant& entry : psps) {
        const QVariantMap psp = entry.toMap();
        if (!psp.contains(QStringLiteral("psp_name"))) continue;
        // A name that repeats keeps its last id.
        presets.insert(psp.value(QStringLiteral("psp_name")).toString(),
                       QorvReply::toInt(psp.value(QStringLiteral("psp_id")), -1));
    }
    return 0;
}

// ---- recordings ----

int QorvDeviceImpl::connHistoryDays(int channel, int year, int month, int& mask, int timeoutMs) {
    QVariantMap request = channelRequest(channel);
    request.insert(QStringLiteral("year"), year);
    request.insert(QStringLiteral("month"), month);
    QVariantMap reply;
    if (const int rc = runCommand(command(HistoryDays), request, reply, timeoutMs); rc != 0) return rc;
    const QVariantList days = reply.value(QStringLiteral("body")).toMap().value(QStringLiteral("days")).toList();
    int ignored = 0;
    for (const QVariant& entry : days) {
        const int day = QorvReply::toInt(entry, 0);
        // Only days of a month have a bit.
        if (day < 1 || day > 31) {
            ++ignored;
            continue;
        }
        mask |= static_cast<int>(1u << (day - 1));
    }
    if (ignored > 0)
        CORDAN_WARNING(kTag) << QStringLiteral("%1 --> history days: %2 entries outside 1-31 ignored")
                                    .arg(getDebugTitle())
                                    .arg(ignored);
    return 0;
}

int QorvDeviceImpl::connHistoryDayList(int channel, int day, qint64 startTime, int page, int pageSize, int& total,
                                       QList<VodFragment>& fragments, int timeoutMs) {
    QVariantMap request = channelRequest(channel);
    request.insert(QStringLiteral("day"), day);
    request.insert(QStringLiteral("page"), page);
    request.insert(QStringLiteral("page_size"), pageSize);
    request.insert(QStringLiteral("order"), 2);
    request.insert(QStringLiteral("start_time"), startTime);
    QVariantMap reply;
    if (const int rc = runCommand(command(HistoryDayList), request, reply, timeoutMs); rc != 0) return rc;
    const QVariantMap body = reply.value(QStringLiteral("body")).toMap();
    total = QorvReply::toInt(body.value(QStringLiteral("total")), 0);
    for (const QVariant& entry : body.value(QStringLiteral("history_range")).toList()) {
        const QVariantMap range = entry.toMap();
        qint64 begin = 0;
        const qint64 length = QorvReply::toInt64(range.value(QStringLiteral("length")), -1);
        if (!QorvHistoryTime::toSeconds(range.value(QStringLiteral("start_time")), begin) || length < 0) {
            CORDAN_WARNING(kTag) << QStringLiteral("%1 --> history day list: entry with bad start_time or length skipped")
                                        .arg(getDebugTitle());
            continue;
        }
        VodDaySpan span;
        span.begin = begin;
        span.end = begin + length;
        fragments.append(vodFragmentFromSpan(span));
    }
    return 0;
}

int QorvDeviceImpl::connHistoryPlay(int channel, qint64 startTime) {
    QVariantMap request = channelRequest(channel);
    request.insert(QStringLiteral("file_id"), 0);
    request.insert(QStringLiteral("start_time"), startTime);
    return runStartCommand(command(HistoryPlay), request);
}

int QorvDeviceImpl::connHistoryPause(int channel, int fileId) {
    QVariantMap request = channelRequest(channel);
    request.insert(QStringLiteral("file_id"), fileId);
    return runCommand(command(HistoryPause), request);
}

// ---- IoT commands ----

int QorvDeviceImpl::connExecIOTCmd(int, int commandId, const QByteArray& bytes) {
    QVariantMap cmd;
    cmd.insert(QStringLiteral("cid"), commandId);
    cmd.insert(QStringLiteral("pbs"), QString::fromLatin1(bytes.toBase64()));
    QVariantMap iot;
    iot.insert(QStringLiteral("did"), getCloudID());
    iot.insert(QStringLiteral("seq"), iotSeq_.fetch_add(1));
    iot.insert(QStringLiteral("cmds"), QVariantList{cmd});
    iot.insert(QStringLiteral("timestamp"), nowUtcMs());
    QVariantMap request = baseRequest();
    request.insert(QStringLiteral("iot_cmds"), iot);
    return runCommand(command(ExecIotCmd), request);
}

WyvRetError QorvDeviceImpl::requestVideoIFrame(int channel, int) {
    char text[4096];
    if (WyvMessageParse::buildChannel(channel, text, sizeof text) < 0) return Failed;
    QVariantMap cmd;
    cmd.insert(QStringLiteral("Cmd"), 590);
    cmd.insert(QStringLiteral("Param"), QString::fromUtf8(text));
    // The same number goes out as "seq" of the command, which advances it.
    cmd.insert(QStringLiteral("Seq"), iotSeq_.load());
    return connExecIOTCmd(channel, 590, QorvJsonText::compact(cmd)) != 0 ? Failed : Success;
}
