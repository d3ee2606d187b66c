// Commands on the control connection: the set family and the time sync (one
// table), the commands without payload (another), the commands with a reply,
// the storage card, PTZ, and the slots a Tolvan camera does not offer.
// Replies are parsed within the length the library copied; a reply that does
// not parse leaves the caller's record as it was.
#include <cjson/cJSON.h>

#include <tuple>

#include "core_base/cordanlog.h"
#include "core_common/jsonreader.h"
#include "core_common/typehelper.h"
#include "core_common/wyvmessagepara.h"
#include "core_common/wyvmessageparse.h"
#include "core_lan/lancommand.h"
#include "core_lan/tolvandeviceimpl.h"
#include "core_lan/tolvandevicelog.h"

using namespace tolvandevicelog;

namespace {

using P = WyvMessageParse;
using TolvanSetRequest = int (*)(TOLVAN_HANDLE handle, const char* text, int length);

// The build text is followed by the length, the failure text by the
// library's code.
template <class Record>
using SetRow = lancommand::SetRow<Record, TolvanSetRequest>;
using lancommand::buildOsd;
using lancommand::buildWithout;

// slot, builder, library function, build failure text, failure text
const std::tuple<SetRow<WyvVideoPara>, SetRow<WyvAudioPara>, SetRow<WyvOSDPara>, SetRow<WyvQwtPara>,
                 SetRow<WyvLampPara>, SetRow<WyvImagePara>, SetRow<WyvAccountPara>, SetRow<WyvSystemPara>>
    kSetCommands{
        {26, buildWithout<WyvVideoPara, P::buildVideoEncoder>, TOLVAN_SetVideoEncoder, "build video encoder err ",
         "set video encoder err "},
        {28, buildWithout<WyvAudioPara, P::buildAudio>, TOLVAN_SetAudioEncoder, "build audio encoder err",
         "set audio encoder err "},
        {29, buildOsd, TOLVAN_SetVideoOSD, "build osd err ", "set video osd err "},
        {32, buildWithout<WyvQwtPara, P::buildQWT>, TOLVAN_SetQWT, "build qwt err ", "set qwt err "},
        {33, buildWithout<WyvLampPara, P::buildLamp>, TOLVAN_SetLamp, "build lamp err ", "set lamp err "},
        {34, buildWithout<WyvImagePara, P::buildImage>, TOLVAN_SetVideoColor, "build image err ",
         "set video color err "},
        // The link is not encrypted: the account travels in clear. The text
        // is never logged.
        {35, buildWithout<WyvAccountPara, P::buildDefaultUser>, TOLVAN_SetDefaultUser, "build user err ",
         "set default user err"},
        {36, buildWithout<WyvSystemPara, P::buildSystem>, TOLVAN_SetSystem, "build system err ", "set system err "},
    };

// One command without payload; `argument` is the operation's own (reset
// kind, IR-cut state, lamp type), unused by the others.
struct PlainRow {
    int slot;
    int (*request)(TOLVAN_HANDLE handle, int argument);
    const char* failText;
};

const PlainRow kPlainCommands[] = {
    {21, [](TOLVAN_HANDLE h, int) { return TOLVAN_RebootDevice(h); }, "reboot err "},
    {22, [](TOLVAN_HANDLE h, int hard) { return TOLVAN_ResetDevice(h, hard); }, "reset err "},
    {23, [](TOLVAN_HANDLE h, int) { return TOLVAN_ClearCustomData(h); }, "clear custom err "},
    {42, [](TOLVAN_HANDLE h, int) { return TOLVAN_FactoryTestMic(h); }, "factory test mic err "},
    {43, [](TOLVAN_HANDLE h, int) { return TOLVAN_FactoryTestSpeaker(h); }, "factory test speaker err "},
    {44, [](TOLVAN_HANDLE h, int on) { return TOLVAN_FactoryTestIRCut(h, on); }, "factory test ircut err "},
    {45, [](TOLVAN_HANDLE h, int type) { return TOLVAN_FactoryTestLamp(h, type); }, "factory test lamp err "},
    {46, [](TOLVAN_HANDLE h, int) { return TOLVAN_FactoryTestAlarmIn(h); }, "factory test alarm in err "},
    {47, [](TOLVAN_HANDLE h, int) { return TOLVAN_FactoryTestAlarmOut(h); }, "factory test alarm out err "},
    {49, [](TOLVAN_HANDLE h, int) { return TOLVAN_FactoryTestMultiSensor(h); }, "factory test multi sensor err "},
};

// Parses into a copy that starts as the caller's record (members the reply
// leaves out keep their values) and hands it over only on success.
template <class Record>
WyvRetError parseReply(const char* text, int length, int (*parse)(const char*, int, Record&), const char* failText,
                       Record& out) {
    Record parsed = out;
    const int code = parse(text, length, parsed);
    if (code != 0) {
        CORDAN_ERROR(kTag) << QString::fromUtf8(failText) + QString::number(code);
        return ParseFailed;
    }
    out = parsed;
    return Success;
}

}  // namespace

template <class Record>
WyvRetError TolvanDeviceImpl::setCommand(const Record& record) {
    const SetRow<Record>& row = std::get<SetRow<Record>>(kSetCommands);
    return payloadCommand(
        row.buildText,
        [&](char* out, int capacity) { return row.build(record, isSwVersionAtLeast1_09_45(), out, capacity); },
        row.failText, row.request);
}

WyvRetError TolvanDeviceImpl::plainRowCommand(int slot, int argument) {
    for (const PlainRow& row : kPlainCommands)
        if (row.slot == slot)
            return plainCommand(row.failText, [&](TOLVAN_HANDLE h) { return row.request(h, argument); });
    return NotSupported;
}

// ---- the set family and the clock ----

WyvRetError TolvanDeviceImpl::syncDeviceTime() {
    // The text is built once the connection is known: the clock of that moment.
    return payloadCommand("build system time err ", P::buildDateTime, "set dev time err ", TOLVAN_SetDeviceTime);
}

WyvRetError TolvanDeviceImpl::setVideoEncoder(const WyvVideoPara& para) { return setCommand(para); }
WyvRetError TolvanDeviceImpl::setAudioEncoder(const WyvAudioPara& para) { return setCommand(para); }
WyvRetError TolvanDeviceImpl::setVideoOSD(const WyvOSDPara& para) { return setCommand(para); }
WyvRetError TolvanDeviceImpl::setQWT(const WyvQwtPara& para) { return setCommand(para); }
WyvRetError TolvanDeviceImpl::setLamp(const WyvLampPara& para) { return setCommand(para); }
WyvRetError TolvanDeviceImpl::setVideoColor(const WyvImagePara& para) { return setCommand(para); }
WyvRetError TolvanDeviceImpl::setDefaultUser(const WyvAccountPara& para) { return setCommand(para); }
WyvRetError TolvanDeviceImpl::setSystem(const WyvSystemPara& para) { return setCommand(para); }

// ---- commands without payload ----

WyvRetError TolvanDeviceImpl::rebootDevice(int /*channel*/) { return plainRowCommand(21); }
WyvRetError TolvanDeviceImpl::resetDevice(int /*channel*/, int hard) { return plainRowCommand(22, hard); }
WyvRetError TolvanDeviceImpl::clearCustomData() { return plainRowCommand(23); }
WyvRetError TolvanDeviceImpl::factoryTestMic() { return plainRowCommand(42); }
WyvRetError TolvanDeviceImpl::factoryTestSpeaker() { return plainRowCommand(43); }
WyvRetError TolvanDeviceImpl::factoryTestIRCut(int on) { return plainRowCommand(44, on); }
WyvRetError TolvanDeviceImpl::factoryTestLamp(WyvLampType type) { return plainRowCommand(45, type); }
WyvRetError TolvanDeviceImpl::factoryTestAlarmIn() { return plainRowCommand(46); }
WyvRetError TolvanDeviceImpl::factoryTestAlarmOut() { return plainRowCommand(47); }
WyvRetError TolvanDeviceImpl::factoryTestMultiSensor() { return plainRowCommand(49); }

// ---- commands with a reply ----

WyvRetError TolvanDeviceImpl::getStorageDiskInfo(WyvStorageDisk& disk) {
    Reply reply;
    const WyvRetError rc = replyCommand("get sd info err ", TOLVAN_GetStorageDiskInfo, reply);
    if (rc != Success) return rc;
    // The parser reads anything that is not a JSON object as "no card"; such
    // a reply is no answer at all and leaves the record alone.
    const msgps::JsonDocument document(reply.text, reply.length);
    if (!cJSON_IsObject(document.root())) {
        CORDAN_ERROR(kTag) << QString("sd info is no json object (%1 bytes)").arg(reply.length);
        return ParseFailed;
    }
    P::parseStorageDisk(reply.text, reply.length, disk);
    return Success;
}

WyvRetError TolvanDeviceImpl::getFactoryTestWifiSignal(WyvWifiData& data) {
    Reply reply;
    const WyvRetError rc = replyCommand("factory test wifi signal err ", TOLVAN_FactoryTestWifiSignal, reply);
    if (rc != Success) return rc;
    return parseReply(reply.text, reply.length, P::parseWifiData, "parse wifi data err ", data);
}

WyvRetError TolvanDeviceImpl::getFactoryTest4gSignal(Wyv4GSignal& signal) {
    Reply reply;
    const WyvRetError rc = replyCommand("factory test 4g signal err ", TOLVAN_FactoryTest4GSignal, reply);
    if (rc != Success) return rc;
    return parseReply(reply.text, reply.length, P::parse4gSignal, "parse 4g signal err ", signal);
}

// ---- storage card and PTZ ----

WyvRetError TolvanDeviceImpl::formatStorageDisk(const WyvFormatProgressCallback& progress) {
    return plainCommand("fmt sd err ", [&](TOLVAN_HANDLE h) {
        // Stored before the request, so no notice of this format is missed;
        // it stays until the next format replaces it, refused or not.
        setFormatProgressCallback(progress);
        return TOLVAN_FormatStorageDisk(h);
    });
}

WyvRetError TolvanDeviceImpl::ptzControl(int /*channel*/, WyvPtzCommand command, int param1, int preset) {
    TOLVAN_HANDLE handle = nullptr;
    const WyvRetError open = openCommand(handle);
    if (open != Success) return open;
    // The camera's codes cover the commands 0 to 19 of the interface only.
    if (command < PtzStop || command > PtzCommand19) {
        CORDAN_ERROR(kTag) << QString("ptz ctrl cmd(%1) out of range").arg(int(command));
        return InvalidParam;
    }
    char text[kMessageSize] = {};
    // Only the preset commands build a text; the others send no payload.
    const int length = P::buildPtzPreset(command, preset, text, kMessageSize);
    uint32_t code = 0;
    TypeHelper::toTolvanPtzCommand(command, code);
    const int rc = TOLVAN_PtzControl(handle, static_cast<int>(code), param1, length > 0 ? text : nullptr,
                                     length > 0 ? length : 0, nullptr, nullptr);
    if (rc == TOLVAN_OK) return Success;
    CORDAN_ERROR(kTag) << QString("ptz ctrl cmd(%1) err(%2)").arg(code).arg(rc);
    return DeviceError;
}

// ---- what a Tolvan camera does not offer: nothing is sent ----

WyvRetError TolvanDeviceImpl::getDeviceTime(QDateTime&) { return VersionUnsupported; }
WyvRetError TolvanDeviceImpl::setVideoQualityHigh(const WyvVideoQualityHigh&) { return Success; }
WyvRetError TolvanDeviceImpl::setSystemMaintenance(const WyvSystemMaintenance&) { return Success; }
WyvRetError TolvanDeviceImpl::setGB28181(const WyvGB28181Para&) { return Success; }
WyvRetError TolvanDeviceImpl::vodQueryMonth(unsigned, const VodQueryMonth&, int&, int) { return Success; }
WyvRetError TolvanDeviceImpl::vodQueryDay(unsigned, const VodQueryDay&, QList<VodFragment>&, int) { return Success; }
WyvRetError TolvanDeviceImpl::vodStart(unsigned, const VodStartPara&, unsigned&) { return Success; }
WyvRetError TolvanDeviceImpl::vodStop(unsigned, unsigned) { return Success; }
WyvRetError TolvanDeviceImpl::vodPause(unsigned, unsigned) { return Success; }
WyvRetError TolvanDeviceImpl::vodResume(unsigned, unsigned) { return Success; }
WyvRetError TolvanDeviceImpl::vodSeek(unsigned, unsigned, const QDateTime&) { return Success; }
WyvRetError TolvanDeviceImpl::vodSetSpeed(unsigned, unsigned, int) { return Success; }
