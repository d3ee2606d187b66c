#include "onvif/onvifsearchrecord.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

#include "onvif/onvifdefaults.h"

namespace {

constexpr int kSearchSourceOnvif = 16;
constexpr int kProtocolOnvif = 2;
constexpr int kProtocolSetRtsp = 7;

// UTF-8 of `text` into a text member, cut to its capacity (less the zero)
// without splitting a character.
template <size_t N>
void copyUtf8(char (&field)[N], const QString& text) {
    const QByteArray bytes = text.toUtf8();
    size_t n = std::min(static_cast<size_t>(bytes.size()), N - 1);
    while (n > 0 && n < static_cast<size_t>(bytes.size()) &&
           (static_cast<uint8_t>(bytes[static_cast<int>(n)]) & 0xC0) == 0x80)
        --n;
    std::memset(field, 0, N);
    std::memcpy(field, bytes.constData(), n);
}

}  // namespace

WyvDevSrchUserData onvifSearchRecord(const OnvifDeviceInfo& info) {
    WyvDevSrchUserData record;
    copyUtf8(record.serialNo, info.serialNumber);
    copyUtf8(record.address, info.ip);
    copyUtf8(record.deviceModel, info.model);
    copyUtf8(record.softwareVersion, info.firmwareVersion);
    record.searchSource = kSearchSourceOnvif;
    record.cmdProtocol = kProtocolOnvif;
    record.netProtocolSet = kProtocolSetRtsp;
    record.rtspPort = OnvifDefaults::rtspPort();
    return record;
}
