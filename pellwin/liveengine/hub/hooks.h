// The engine's notifications with their records. Hooks run on engine
// threads, never under a hub lock; one that throws is logged and the
// engine goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "liveengine/hub/stats.h"
#include "liveengine/hub/log.h"

namespace pellwin::liveengine::hub {

struct SessionEventInfo {
    std::string SessionId;
    std::string Protocol;  // "RTMP", ...
    std::string BaseType;  // "PUB", "SUB", "PULL"
    std::string RemoteAddr;
    std::string Url;
    std::string AppName;
    std::string StreamName;
    std::string UrlParam;
    bool HasInSession = false;
    bool HasOutSession = false;
    uint64_t ReadBytesSum = 0;
    uint64_t WroteBytesSum = 0;
};

struct ServerStartInfo {
    std::string ServerId;
    std::string BinInfo;
    std::string LalVersion;
    std::string APIVersion;
    std::string NotifyVersion;
    std::string StartTime;
};

struct UpdateInfo {
    std::string ServerId;
    std::vector<GroupStat> Groups;
};

struct RtmpConnectInfo {
    std::string ServerId;
    std::string SessionId;
    std::string RemoteAddr;
    std::string App;
    std::string FlashVer;
    std::string TcUrl;
};

struct RelayInfo {
    SessionEventInfo Session;
};

struct HlsMakeTsInfo {
    std::string ServerId, Event, StreamName, Cwd, TsFile, LiveM3u8File, RecordM3u8File;
    int Id = 0;
    double Duration = 0;
};

struct Hooks {
    std::function<void(const ServerStartInfo&)> OnServerStart;
    std::function<void(const UpdateInfo&)> OnUpdate;
    std::function<void(const SessionEventInfo&)> OnPubStart, OnPubStop, OnSubStart, OnSubStop;
    // Relays and HLS are off in this engine: these never fire.
    std::function<void(const SessionEventInfo&)> OnRelayPullStart, OnRelayPullStop;
    std::function<void(const RtmpConnectInfo&)> OnRtmpConnect;
    std::function<void(const HlsMakeTsInfo&)> OnHlsMakeTs;
};

// Runs a hook's call; an exception is logged under the hook's name.
void CallHook(const Log& log, const char* name, const std::function<void()>& call);

}  // namespace pellwin::liveengine::hub
