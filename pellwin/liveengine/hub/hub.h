// The stream hub: stream groups by name, each with at most one publisher
// and any number of subscribers. A published packet is one shared record
// handed to every subscriber, never copied. A new subscriber gets the
// metadata and the cached sequence headers first, then media from the next
// video key frame (audio-only streams at once), with timestamps from 0. A
// subscriber whose queue is full is dropped; the publisher never waits.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "baselib/common/result.h"
#include "liveengine/hub/hooks.h"
#include "liveengine/hub/log.h"
#include "liveengine/hub/packet.h"
#include "liveengine/hub/stats.h"
#include "logs/qelog.h"

namespace pellwin::liveengine::hub {

// The receiving end of a group: an RTMP player, later FLV viewers.
class Subscriber {
public:
    virtual ~Subscriber() = default;
    // Queues one packet with the timestamp this subscriber sees. false: the
    // queue would pass its bound, and the hub drops the subscriber.
    virtual bool Send(const PacketPtr& p, uint32_t timestamp) = 0;
    // End the session: the publisher left (a player is told the stream
    // ended), or the subscriber was dropped.
    virtual void Close(bool publisherLeft) = 0;
    virtual SubscriberStat SubStat() const = 0;
    virtual SessionEventInfo Event() const = 0;
};

class Publisher {
public:
    virtual ~Publisher() = default;
    virtual PublisherStat PubStat() const = 0;
    virtual SessionEventInfo Event() const = 0;
};

using SubscriberPtr = std::shared_ptr<Subscriber>;
using PublisherPtr = std::shared_ptr<Publisher>;

// Whether a stream name may be published by that remote address.
using Admission = std::function<bool(const std::string& streamName, const std::string& remoteAddr)>;

class Hub {
public:
    Hub(LogPtr log, Hooks hooks, Admission admission = nullptr);
    Hub(logs::QELogPtr log, Hooks hooks, Admission admission = nullptr)
        : Hub(NewLog(std::move(log)), std::move(hooks), std::move(admission)) {}
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // "NetStream.Publish.BadName" when the name is live (never taken over)
    // or refused by the admission callback. The engine's own in-process
    // sessions pass without admission.
    Status StartPublish(const std::string& name, const PublisherPtr& pub, bool admit = true);
    // Ends the publishing; the group's subscribers are closed.
    void StopPublish(const std::string& name, const Publisher* pub);
    // Fans the packet out to the group's subscribers.
    void Write(const std::string& name, const Publisher* pub, const PacketPtr& p);

    // A subscriber of a name not published yet waits in its group.
    void Subscribe(const std::string& name, const SubscriberPtr& sub);
    // Subscribes only while the name has a publisher; false otherwise.
    bool SubscribeIfLive(const std::string& name, const SubscriberPtr& sub);
    void Unsubscribe(const std::string& name, const Subscriber* sub);

    std::optional<GroupStat> Stat(const std::string& name) const;
    std::vector<GroupStat> Stats() const;
    const Hooks& GetHooks() const { return hooks_; }
    const Log& GetLog() const { return *log_; }
    const LogPtr& LogRef() const { return log_; }

private:
    struct Sub {
        SubscriberPtr s;
        bool started = false;
        uint32_t base = 0;
    };
    struct Group {
        PublisherPtr pub;
        PacketPtr metadata, videoHeader, audioHeader;
        std::vector<Sub> subs;
    };
    // What to tell after the lock is let go.
    struct Later {
        bool publisherLeft = false;
        std::vector<SubscriberPtr> close;
        std::vector<SessionEventInfo> subStops;
    };
    void deliver(Group& g, Sub& s, const PacketPtr& p, std::vector<SubscriberPtr>& dropped);
    void finish(Later& later);
    static GroupStat statOf(const std::string& name, const Group& g);

    LogPtr log_;
    const Hooks hooks_;
    const Admission admission_;
    mutable std::mutex mu_;
    std::map<std::string, Group> groups_;
};

}  // namespace pellwin::liveengine::hub
