#include "core_lan/lancommand.h"

#include <algorithm>
#include <cstring>

#include "core_base/cordanlog.h"
#include "core_base/deviceabstract.h"
#include "core_common/wyvmessagepara.h"
#include "core_common/wyvmessageparse.h"
#include "core_lan/wyvlannetsdkimpl.h"

namespace lancommand {

bool frontEndReady(const WyvLanNetSdkImpl& sdk, const char* tag) {
    if (sdk.isInited()) return true;
    CORDAN_WARNING(tag) << "sdk not inited";
    return false;
}

WyvRetError openConnection(const WyvLanNetSdkImpl& sdk, DeviceAbstract& device, const char* tag,
                           const QString& prefix, void*& handle) {
    handle = nullptr;
    if (!frontEndReady(sdk, tag)) return NotInited;
    void* held = device.getHandle();
    const WyvChannelStatus status = device.getConnectStatus();
    if (!held || status != ConnectSucceed) {
        CORDAN_WARNING(tag) << prefix + QString::asprintf("handle=%p, status=%d", held, int(status));
        return NotConnected;
    }
    handle = held;
    return Success;
}

bool buildPayload(const char* tag, const char* buildText, const std::function<int(char*, int)>& build, char* text,
                  uint32_t& length) {
    std::memset(text, 0, kMessageSize);
    const int built = build(text, kMessageSize);
    if (built < 1) {
        CORDAN_ERROR(tag) << QString::fromUtf8(buildText) + QString::number(built);
        length = 0;
        return false;
    }
    length = static_cast<uint32_t>(std::min(built, kMessageSize));
    return true;
}

WyvRetError finish(const char* tag, bool done, const std::function<QString()>& failLine) {
    if (done) return Success;
    CORDAN_ERROR(tag) << failLine();
    return DeviceError;
}

int buildOsd(const WyvOSDPara& record, bool utf8, char* out, int capacity) {
    return WyvMessageParse::buildOSD(record, utf8, out, capacity);
}

}  // namespace lancommand
