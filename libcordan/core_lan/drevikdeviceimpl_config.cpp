// Configuration commands: the set family, the device clock and the heartbeat
// of the running session. The set family is one table: every member turns
// its record into the builder's text and hands it to one library request on
// channel 0; only the texts differ.
#include <tuple>

#include "core_base/cordanlog.h"
#include "core_common/wyvmessagepara.h"
#include "core_common/wyvmessageparse.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/drevikdevicelog.h"
#include "core_lan/lancommand.h"

using namespace drevikdevicelog;

namespace {

// The build text is followed by a space and the length in its log line.
template <class Record>
using SetCommandRow = lancommand::SetRow<Record, DrevikWriteRequest>;
using lancommand::buildOsd;
using lancommand::buildWithout;

using P = WyvMessageParse;

// slot, builder, library function, build failure text, failure text
const std::tuple<SetCommandRow<WyvVideoPara>, SetCommandRow<WyvVideoQualityHigh>, SetCommandRow<WyvAudioPara>,
                 SetCommandRow<WyvOSDPara>, SetCommandRow<WyvQwtPara>, SetCommandRow<WyvLampPara>,
                 SetCommandRow<WyvImagePara>, SetCommandRow<WyvAccountPara>, SetCommandRow<WyvSystemPara>,
                 SetCommandRow<WyvSystemMaintenance>, SetCommandRow<WyvGB28181Para>>
    kSetCommands{
        {26, buildWithout<WyvVideoPara, P::buildVideoEncoder>, drevik_set_video, "build video encoder err",
         "%1 --> set video err %2"},
        {27, buildWithout<WyvVideoQualityHigh, P::buildVideoQualityHigh>, drevik_set_video,
         "build video quality err", "%1 --> set video quality err %2"},
        {28, buildWithout<WyvAudioPara, P::buildAudio>, drevik_set_audio, "build audio encoder err",
         "%1 --> set audio err %2"},
        {29, buildOsd, drevik_set_video_osd, "build osd err", "%1 --> set video osd err %2"},
        {32, buildWithout<WyvQwtPara, P::buildQWT>, drevik_set_qwt, "build qwt err", "%1 --> set qwt err %2"},
        {33, buildWithout<WyvLampPara, P::buildLamp>, drevik_set_lamp, "build lamp err", "%1 --> set lamp err %2"},
        {34, buildWithout<WyvImagePara, P::buildImage>, drevik_set_video_color, "dk build image err",
         "%1 --> set video color err %2"},
        {35, buildWithout<WyvAccountPara, P::buildDefaultUser>, drevik_set_default_user, "build user err",
         "%1 --> set default user err %2"},
        {36, buildWithout<WyvSystemPara, P::buildSystem>, drevik_set_system_info, "build system err",
         "%1 --> set system info err %2"},
        {37, buildWithout<WyvSystemMaintenance, P::buildSystemMaintenance>, drevik_set_auto_maintain,
         "build system maintain err", "%1 --> set auto maintain err %2"},
        {38, buildWithout<WyvGB28181Para, P::buildGB28181>, drevik_set_gb28181, "build gb28181 err",
         "%1 --> set gb28181 err %2"},
    };

}  // namespace

template <class Record>
WyvRetError DrevikDeviceImpl::setCommand(const Record& record) {
    const SetCommandRow<Record>& row = std::get<SetCommandRow<Record>>(kSetCommands);
    // The builder runs only once the session is known; of the rows only the
    // on-screen text reads the firmware's form.
    return writeCommand(row.request, 0, row.buildText,
                        [&](char* out, int capacity) {
                            return row.build(record, isSwVersionAtLeast1_09_45(), out, capacity);
                        },
                        row.failText);
}

WyvRetError DrevikDeviceImpl::setVideoEncoder(const WyvVideoPara& para) { return setCommand(para); }
WyvRetError DrevikDeviceImpl::setVideoQualityHigh(const WyvVideoQualityHigh& para) { return setCommand(para); }
WyvRetError DrevikDeviceImpl::setAudioEncoder(const WyvAudioPara& para) { return setCommand(para); }
WyvRetError DrevikDeviceImpl::setVideoOSD(const WyvOSDPara& para) { return setCommand(para); }
WyvRetError DrevikDeviceImpl::setQWT(const WyvQwtPara& para) { return setCommand(para); }
WyvRetError DrevikDeviceImpl::setLamp(const WyvLampPara& para) { return setCommand(para); }
WyvRetError DrevikDeviceImpl::setVideoColor(const WyvImagePara& para) { return setCommand(para); }
WyvRetError DrevikDeviceImpl::setDefaultUser(const WyvAccountPara& para) { return setCommand(para); }
WyvRetError DrevikDeviceImpl::setSystem(const WyvSystemPara& para) { return setCommand(para); }
WyvRetError DrevikDeviceImpl::setSystemMaintenance(const WyvSystemMaintenance& para) { return setCommand(para); }
WyvRetError DrevikDeviceImpl::setGB28181(const WyvGB28181Para& para) { return setCommand(para); }

// ---- clock and heartbeat ----

WyvRetError DrevikDeviceImpl::getDeviceTime(QDateTime& time) {
    Message reply;
    const WyvRetError rc = readCommand(drevik_get_datetime, 0, "%1 --> get datetime err %2", reply);
    if (rc != Success) return rc;
    // The parser leaves `time` as it was when the reply holds no clock.
    return WyvMessageParse::parseDeviceTime(reply.text, static_cast<int>(reply.length), time) == 0
               ? Success
               : VersionUnsupported;
}

WyvRetError DrevikDeviceImpl::syncDeviceTime() {
    // The text is built once the session is known: the clock of that moment.
    return writeCommand(drevik_set_datetime, 0, "build system time err", WyvMessageParse::buildDateTime,
                        "%1 --> set datetime err %2");
}

WyvRetError DrevikDeviceImpl::setHeartbeatParam(unsigned interval, unsigned count) {
    return sessionCommand("%1 --> set heartbeat err %2", [&](mirv_session_s* session) {
        return drevik_set_heartbeat_param(session, interval, count);
    });
}
