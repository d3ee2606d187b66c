#pragma once
// Recorders for the callbacks of the transports and the streams service, and
// small helpers shared by their tests.
#include <arpa/inet.h>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "streams_service/ss_param.h"
#include "streams_service/ss_wrap.h"
#include "streams_service_app/ss_node.h"
#include "streams_service_app/streams_service_app.h"
#include "testsupport/wait.h"

namespace drevik_test {

using Clock = std::chrono::steady_clock;

using ostrel::testsupport::waitUntil;

inline uint32_t loopback() { return htonl(INADDR_LOOPBACK); }

// What a transport reported through ss_wrap_callbacks_s. The recorder's
// address is the user data (clients) or the service value (listeners).
class TransportRecorder {
public:
    struct Open {
        uint64_t service;
        uint32_t conn;
        uint64_t usrdata;
        Clock::time_point at;
    };
    struct Message {
        uint64_t service;
        uint32_t conn;
        uint64_t usrdata;
        std::vector<uint8_t> data;
    };

    uint64_t self() const { return reinterpret_cast<uint64_t>(this); }

    ss_wrap_callbacks_s callbacks() const {
        ss_wrap_callbacks_s cbs{};
        cbs.onopen = onopen;
        cbs.onmessage = onmessage;
        return cbs;
    }

    std::vector<Open> opens() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return opens_;
    }
    std::vector<Message> messages() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    bool waitMessages(size_t n, int timeout_ms = 3000) const {
        return waitUntil([&] { return messages().size() >= n; }, timeout_ms);
    }

    // Recorders are found by address; a listener's peers report the
    // listener's value as service and their own (0 until bound) as user data.
    static TransportRecorder* of(uint64_t service, uint64_t usrdata) {
        return reinterpret_cast<TransportRecorder*>(service != 0 ? service : usrdata);
    }

private:
    static void onopen(uint64_t service, uint32_t conn, uint64_t usrdata) {
        TransportRecorder* r = of(service, usrdata);
        std::lock_guard<std::mutex> lock(r->mutex_);
        r->opens_.push_back({service, conn, usrdata, Clock::now()});
    }
    static void onmessage(uint64_t service, uint32_t conn, uint64_t usrdata, uint32_t, char* data, uint32_t size,
                          uint32_t) {
        TransportRecorder* r = of(service, usrdata);
        std::lock_guard<std::mutex> lock(r->mutex_);
        r->messages_.push_back({service, conn, usrdata, std::vector<uint8_t>(data, data + size)});
    }

    mutable std::mutex mutex_;
    std::vector<Open> opens_;
    std::vector<Message> messages_;
};

// What the streams service reported through ss_callbacks_s. The recorder's
// address is the connection's user data (clients) or the service's.
class ServiceRecorder {
public:
    struct Status {
        uint32_t nodeid;
        uint32_t status;
        uint32_t role;
        Clock::time_point at;
    };
    struct Message {
        uint32_t nodeid;
        uint64_t usrdata;
        uint8_t channel;
        uint8_t stream;
        uint8_t kind;
        std::vector<uint8_t> body;
        uint32_t msgtype;
    };
    struct Raw {
        uint32_t nodeid;
        std::vector<uint8_t> data;
        uint32_t msgtype;
    };

    uint64_t self() const { return reinterpret_cast<uint64_t>(this); }

    ss_callbacks_s callbacks() const {
        ss_callbacks_s cbs{};
        cbs.onlogin = onlogin;
        cbs.onstatus = onstatus;
        cbs.onstreamchannel = onstreamchannel;
        cbs.onclientclose = onclientclose;
        cbs.onmessage_raw = onmessage_raw;
        cbs.onmessage_ex = onmessage_ex;
        cbs.oncheckauth = oncheckauth;
        return cbs;
    }

    // What the service's checks answer.
    std::atomic<uint32_t> auth_verdict{1};
    std::atomic<int> channel_verdict{0};

    struct Auth {
        std::string user;
        std::string password;
        uint32_t role;
        std::vector<uint8_t> extra;
    };
    std::vector<Auth> auths() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return auths_;
    }
    struct ChannelAsk {
        uint32_t nodeid;
        uint8_t channel, stream, open;
    };
    std::vector<ChannelAsk> channelAsks() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return channel_asks_;
    }
    int logins() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return logins_;
    }

    std::vector<Status> statuses() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return statuses_;
    }
    std::vector<Message> messages() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    std::vector<Raw> raws() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return raws_;
    }
    int clientCloses() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return client_closes_;
    }
    bool waitStatuses(size_t n, int timeout_ms = 3000) const {
        return waitUntil([&] { return statuses().size() >= n; }, timeout_ms);
    }
    bool waitMessages(size_t n, int timeout_ms = 3000) const {
        return waitUntil([&] { return messages().size() >= n; }, timeout_ms);
    }

private:
    static ServiceRecorder* of(uint64_t service, uint64_t usrdata) {
        return reinterpret_cast<ServiceRecorder*>(service != 0 ? service : usrdata);
    }
    static void onlogin(uint64_t service, uint32_t, uint64_t usrdata) {
        ServiceRecorder* r = of(service, usrdata);
        std::lock_guard<std::mutex> lock(r->mutex_);
        ++r->logins_;
    }
    static uint32_t oncheckauth(uint64_t service, uint32_t, uint64_t usrdata, const char* user, const char* password,
                                uint32_t role, const uint8_t* extra, uint32_t extralen) {
        ServiceRecorder* r = of(service, usrdata);
        std::lock_guard<std::mutex> lock(r->mutex_);
        r->auths_.push_back({user, password, role, std::vector<uint8_t>(extra, extra + extralen)});
        return r->auth_verdict.load();
    }
    static int onstreamchannel(uint64_t service, uint32_t nodeid, uint64_t usrdata, uint8_t channel, uint8_t stream,
                               uint8_t open) {
        ServiceRecorder* r = of(service, usrdata);
        std::lock_guard<std::mutex> lock(r->mutex_);
        r->channel_asks_.push_back({nodeid, channel, stream, open});
        return r->channel_verdict.load();
    }
    static void onstatus(uint64_t service, uint32_t nodeid, uint64_t usrdata, uint32_t status, uint32_t role) {
        ServiceRecorder* r = of(service, usrdata);
        std::lock_guard<std::mutex> lock(r->mutex_);
        r->statuses_.push_back({nodeid, status, role, Clock::now()});
    }
    static void onclientclose(uint64_t service, uint32_t, uint64_t usrdata) {
        ServiceRecorder* r = of(service, usrdata);
        std::lock_guard<std::mutex> lock(r->mutex_);
        ++r->client_closes_;
    }
    static void onmessage_raw(uint64_t service, uint32_t nodeid, uint64_t usrdata, uint32_t, const uint8_t* data,
                              uint32_t len, uint32_t msgtype) {
        ServiceRecorder* r = of(service, usrdata);
        std::lock_guard<std::mutex> lock(r->mutex_);
        r->raws_.push_back({nodeid, std::vector<uint8_t>(data, data + len), msgtype});
    }
    static void onmessage_ex(uint64_t service, uint32_t nodeid, uint64_t usrdata, uint8_t channel, uint8_t stream,
                             uint8_t kind, const uint8_t* body, uint32_t len, uint32_t msgtype) {
        ServiceRecorder* r = of(service, usrdata);
        std::lock_guard<std::mutex> lock(r->mutex_);
        r->messages_.push_back({nodeid, usrdata, channel, stream, kind, std::vector<uint8_t>(body, body + len), msgtype});
    }

    mutable std::mutex mutex_;
    std::vector<Status> statuses_;
    std::vector<Message> messages_;
    std::vector<Raw> raws_;
    int client_closes_ = 0;
    int logins_ = 0;
    std::vector<Auth> auths_;
    std::vector<ChannelAsk> channel_asks_;
};

// Connect parameters for a peer on 127.0.0.1.
inline ss_param_s connectParam(uint16_t port, uint32_t version, uint64_t usrdata) {
    ss_param_s p{};
    p.transport = SS_TRANSPORT_UDP_CONN;
    p.roletype = 5;
    p.ip = loopback();
    p.port = port;
    p.usrdata = usrdata;
    p.logintimeout = 0;
    p.heartbeat_timeinterval = 60;
    p.heartbeat_timeoutcounts = 3;
    p.version = version;
    return p;
}

// A free UDP port on the loopback address (bound, read back, released).
uint16_t freeUdpPort();

// The ids of the nodes of a kind under `parent` (the whole tree when null).
std::vector<uint32_t> nodeIds(tree_node* root, uint8_t type);

}  // namespace drevik_test
