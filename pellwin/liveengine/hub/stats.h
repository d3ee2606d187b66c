// Statistics of the stream groups, taken as snapshots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellwin::liveengine::hub {

struct PublisherStat {
    std::string Protocol;
    std::string RemoteAddr;
    int64_t StartMs = 0;
    uint64_t BytesIn = 0;
    std::string VideoCodec;
    std::string AudioCodec;
    int VideoWidth = 0;
    int VideoHeight = 0;
};

struct SubscriberStat {
    std::string Protocol;
    std::string RemoteAddr;
    int64_t StartMs = 0;
    uint64_t BytesOut = 0;
    uint64_t QueuedBytes = 0;  // waiting in its send queue
};

struct GroupStat {
    std::string StreamName;
    std::optional<PublisherStat> Pub;
    std::vector<SubscriberStat> Subs;
};

}  // namespace pellwin::liveengine::hub
