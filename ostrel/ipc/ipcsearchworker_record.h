#ifndef IPCSEARCHWORKER_RECORD_H
#define IPCSEARCHWORKER_RECORD_H

// What the search worker reads of a LAN answer, and which answers it takes:
// a packet from any host must not size a device object.

#include <QString>

#include <cstring>

#include "core_base/devicerecords.h"
#include "ipcsearchworker_log.h"

namespace searchrecord {

constexpr int kMaxChannels = 128;
constexpr int kMaxStreams = 128;

template <size_t N>
QString textOf(const char (&field)[N])
{
    return QString::fromUtf8(field, int(strnlen(field, N)));
}

inline QString serialOf(const WyvDevSrchUserData &record)
{
    return textOf(record.serialNo);
}

inline QString addressOf(const WyvDevSrchUserData &record)
{
    return textOf(record.address);
}

// False, with a warning, for an answer without a serial number or with a
// channel or stream count outside 1 to 128.
inline bool isUsable(const WyvDevSrchUserData &record)
{
    const QString sn = serialOf(record);
    if (sn.isEmpty()) {
        ischwk::warn(QStringLiteral("[%1] answer without serial number dropped").arg(addressOf(record)));
        return false;
    }
    if (record.channelNum < 1 || record.channelNum > kMaxChannels || record.streamCount < 1 ||
        record.streamCount > kMaxStreams) {
        ischwk::warn(QStringLiteral("[%1][%2] answer with %3 channels and %4 streams dropped")
                         .arg(sn, addressOf(record))
                         .arg(record.channelNum)
                         .arg(record.streamCount));
        return false;
    }
    return true;
}

}  // namespace searchrecord

#endif  // IPCSEARCHWORKER_RECORD_H
