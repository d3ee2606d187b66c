/*
 * Connects publishers with subscribers by stream name, with one mutex over the map of groups. A
 * publisher claims its name in StartPublish, Write caches headers and hands packets to the group
 * through deliver, and StopPublish removes the group with its subscribers. What has to be closed
 * or told to a hook is collected under the lock and carried out after it is released, so those
 * calls may come back into the hub. Send, Event and the stat calls do run under the lock and must
 * not call the hub.
 */
#include "liveengine/hub/hub.h"

#include <algorithm>

namespace pellwin::liveengine::hub {

Hub::Hub(LogPtr log, Hooks hooks, Admission admission)
    : log_(std::move(log)), hooks_(std::move(hooks)), admission_(std::move(admission)) {}

Hub::~Hub() = default;

// Admission is asked before the name is checked, so a publisher it lets through can still be
// refused. Check and claim share one lock: of two publishers racing for a name, the first to lock
// gets it.
Status Hub::StartPublish(const std::string& name, const PublisherPtr& pub, bool admit) {
    const Error bad("NetStream.Publish.BadName");
    SessionEventInfo ev = pub->Event();
    // The owner's callback runs without the hub's lock.
    if (admit && admission_ && !admission_(name, ev.RemoteAddr)) {
        log_->Warnf("liveengine, publish of %s from %s refused by admission.", name, ev.RemoteAddr);
        return bad;
    }
    {
        std::lock_guard<std::mutex> l(mu_);
        // Picks up the group that early subscribers may have made, so they are served once packets
        // come. A refusal below leaves no empty group behind, since the group then already had a
        // publisher.
        Group& g = groups_[name];
        if (g.pub) {
            log_->Warnf("liveengine, publish of %s from %s refused: the name is live.", name, ev.RemoteAddr);
            return bad;
        }
        g.pub = pub;
    }
    if (hooks_.OnPubStart) CallHook(*log_, "OnPubStart", [&] { hooks_.OnPubStart(ev); });
    return Ok();
}

void Hub::StopPublish(const std::string& name, const Publisher* pub) {
    Later later;
    SessionEventInfo ev;
    {
        std::lock_guard<std::mutex> l(mu_);
        auto it = groups_.find(name);
        // The pointer is compared as well as the name, so a publisher that was refused or has
        // already stopped cannot end the stream of the one holding the name.
        if (it == groups_.end() || it->second.pub.get() != pub) return;
        ev = pub->Event();
        later.publisherLeft = true;
        // Players end with their publisher.
        for (auto& s : it->second.subs) {
            // The shared pointers are copied out before the group is erased, which keeps the
            // subscribers alive until finish has closed them.
            later.subStops.push_back(s.s->Event());
            later.close.push_back(s.s);
        }
        groups_.erase(it);
    }
    if (hooks_.OnPubStop) CallHook(*log_, "OnPubStop", [&] { hooks_.OnPubStop(ev); });
    finish(later);
}

// Sends one packet to one subscriber, starting it first if it still waits. Timestamps are relative
// to the packet it started with: with base 5000, a packet at 5040 goes out as 40 and one at 4990
// as 0. The caller holds the lock.
void Hub::deliver(Group& g, Sub& s, const PacketPtr& p, std::vector<SubscriberPtr>& dropped) {
    auto send = [&](const PacketPtr& x, uint32_t ts) {
        if (!s.s->Send(x, ts)) {
            // Noted here and erased later by Write, which is still walking the subscriber list at
            // this point.
            dropped.push_back(s.s);
            return false;
        }
        return true;
    };
    if (s.started) {
        send(p, p->timestamp >= s.base ? p->timestamp - s.base : 0);
        return;
    }
    // Waiting: headers come from the cache at the start, media from the next
    // key frame, or from any audio frame when the stream has no video.
    if (p->sequenceHeader || p->typeId == kTypeData) return;
    // Once a video header is cached, audio no longer starts a subscriber; it waits for a key
    // frame.
    bool start = (p->typeId == kTypeVideo && p->keyFrame) || (p->typeId == kTypeAudio && !g.videoHeader);
    if (!start) return;
    s.started = true;
    s.base = p->timestamp;
    // Null entries are headers the stream has not sent. The first failed send ends the start, so a
    // subscriber lands in the dropped list once.
    for (const auto& h : {g.metadata, g.videoHeader, g.audioHeader})
        if (h && !send(h, 0)) return;
    send(p, 0);
}

// Packets from anyone but the current publisher of the name are ignored, so a late write after
// StopPublish does nothing.
void Hub::Write(const std::string& name, const Publisher* pub, const PacketPtr& p) {
    Later later;
    {
        std::lock_guard<std::mutex> l(mu_);
        auto it = groups_.find(name);
        if (it == groups_.end() || it->second.pub.get() != pub) return;
        Group& g = it->second;
        // The cache is updated before the fan-out. Started subscribers get the new header as an
        // ordinary packet, waiting ones find it in the cache when they start.
        if (p->typeId == kTypeData) g.metadata = p;
        if (p->sequenceHeader) (p->typeId == kTypeVideo ? g.videoHeader : g.audioHeader) = p;
        std::vector<SubscriberPtr> dropped;
        for (auto& s : g.subs) deliver(g, s, p, dropped);
        if (!dropped.empty()) {
            g.subs.erase(std::remove_if(g.subs.begin(), g.subs.end(),
                                        [&](const Sub& s) {
                                            return std::find(dropped.begin(), dropped.end(), s.s) != dropped.end();
                                        }),
                         g.subs.end());
            for (auto& d : dropped) {
                SessionEventInfo ev = d->Event();
                log_->Warnf("liveengine, stream %s: subscriber %s dropped, its send queue is full.", name,
                            ev.RemoteAddr);
                later.subStops.push_back(std::move(ev));
                later.close.push_back(d);
            }
        }
    }
    finish(later);
}

void Hub::Subscribe(const std::string& name, const SubscriberPtr& sub) {
    SessionEventInfo ev = sub->Event();
    {
        std::lock_guard<std::mutex> l(mu_);
        groups_[name].subs.push_back(Sub{sub});
    }
    if (hooks_.OnSubStart) CallHook(*log_, "OnSubStart", [&] { hooks_.OnSubStart(ev); });
}

// Check and insertion happen under one lock, so the publisher cannot leave in between. The lookup
// uses find, because operator[] would leave an empty group behind on a miss.
bool Hub::SubscribeIfLive(const std::string& name, const SubscriberPtr& sub) {
    SessionEventInfo ev = sub->Event();
    {
        std::lock_guard<std::mutex> l(mu_);
        auto it = groups_.find(name);
        if (it == groups_.end() || !it->second.pub) return false;
        it->second.subs.push_back(Sub{sub});
    }
    if (hooks_.OnSubStart) CallHook(*log_, "OnSubStart", [&] { hooks_.OnSubStart(ev); });
    return true;
}

// A subscriber already removed by StopPublish or by a drop is not found here, so its OnSubStop is
// not called a second time.
void Hub::Unsubscribe(const std::string& name, const Subscriber* sub) {
    std::optional<SessionEventInfo> ev;
    {
        std::lock_guard<std::mutex> l(mu_);
        auto it = groups_.find(name);
        if (it == groups_.end()) return;
        auto& subs = it->second.subs;
        auto s = std::find_if(subs.begin(), subs.end(), [&](const Sub& x) { return x.s.get() == sub; });
        if (s == subs.end()) return;
        ev = s->s->Event();
        subs.erase(s);
        // A group stays while it has a publisher, because it also holds the cached headers for
        // later subscribers.
        if (subs.empty() && !it->second.pub) groups_.erase(it);
    }
    if (hooks_.OnSubStop) CallHook(*log_, "OnSubStop", [&] { hooks_.OnSubStop(*ev); });
}

// Must run without the lock: a Close or hook that calls Unsubscribe would otherwise lock the same
// non-recursive mutex twice.
void Hub::finish(Later& later) {
    for (auto& s : later.close) s->Close(later.publisherLeft);
    if (hooks_.OnSubStop)
        for (auto& ev : later.subStops) CallHook(*log_, "OnSubStop", [&] { hooks_.OnSubStop(ev); });
}

// Reads the group directly, so the caller must hold the lock.
GroupStat Hub::statOf(const std::string& name, const Group& g) {
    GroupStat st;
    st.StreamName = name;
    if (g.pub) st.Pub = g.pub->PubStat();
    for (const auto& s : g.subs) st.Subs.push_back(s.s->SubStat());
    return st;
}

std::optional<GroupStat> Hub::Stat(const std::string& name) const {
    std::lock_guard<std::mutex> l(mu_);
    auto it = groups_.find(name);
    if (it == groups_.end()) return std::nullopt;
    return statOf(name, it->second);
}

std::vector<GroupStat> Hub::Stats() const {
    std::lock_guard<std::mutex> l(mu_);
    std::vector<GroupStat> out;
    for (const auto& [name, g] : groups_) out.push_back(statOf(name, g));
    return out;
}

}  // namespace pellwin::liveengine::hub
