// Every built unit on one gRPC server on 127.0.0.1 (port read back), checked
// against the command table, and GetAVQueue's service draining a session's
// queue through real channels.
#include <gtest/gtest.h>

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ravlink/useragent/api_commands.h"
#include "ravlink/useragent/api_unit_grpc_headers.h"
#include "grpc_loopback.h"
#include "ravlink/useragent/api_unit_headers.h"  // the ids

namespace pellwin::useragent {
namespace {

template <typename Req, typename Resp>
struct Empty : qerpc::QERpcServer<Req, Resp> {
    std::atomic<int> calls{0};
    Result<Resp> PCall(grpc::ServerContext*, const Req&) override {
        calls.fetch_add(1);
        return Resp();
    }
};

// A session's queued packets, handed out oldest first, each once; an empty
// or unknown queue answers exist false without a packet.
struct QueueStub : qerpc::QERpcServer<GetAVQueue::Req, GetAVQueue::Resp> {
    std::mutex mu;
    std::map<std::string, std::deque<GetAVQueue::AudioVideoPacket>> queues;

    void Push(const std::string& session, GetAVQueue::AudioVideoPacket p) {
        std::lock_guard<std::mutex> l(mu);
        queues[session].push_back(std::move(p));
    }
    Result<GetAVQueue::Resp> PCall(grpc::ServerContext*, const GetAVQueue::Req& req) override {
        if (req.session_id().empty()) return Error("session_id is empty");
        GetAVQueue::Resp resp;
        std::lock_guard<std::mutex> l(mu);
        auto it = queues.find(req.session_id());
        if (it == queues.end() || it->second.empty()) return resp;
        resp.set_exist(true);
        *resp.mutable_av_packet() = std::move(it->second.front());
        it->second.pop_front();
        return resp;
    }
};

struct AllUnits {
#define UNIT(Cmd) Empty<Cmd::Req, Cmd::Resp> Cmd##Server;
    PELLWIN_API_UNITS(UNIT)
#undef UNIT
};

struct OneServer : GrpcLoopback {
    AllUnits objects;
    QueueStub queue;

    void SetUp() override {
        // GetAVQueue is served by the queue; every other unit answers empty.
        Serve([&](grpc::ServerBuilder& b) {
#define UNIT(Cmd)                                                                                          \
    if (std::string_view(#Cmd) == "GetAVQueue")                                                            \
        services.push_back(GetAVQueue::RegisterQERpcServer(b, queue));                                     \
    else                                                                                                   \
        services.push_back(Cmd::RegisterQERpcServer(b, objects.Cmd##Server));
            PELLWIN_API_UNITS(UNIT)
#undef UNIT
        });
    }

    GetAVQueue::Resp Take(const std::string& session, grpc::Status* status = nullptr) {
        grpc::ClientContext ctx;
        GetAVQueue::Req req;
        req.set_session_id(session);
        GetAVQueue::Resp resp;
        auto st = GetAVQueue::QERpc::NewStub(channel)->PCall(&ctx, req, &resp);
        if (status) *status = st;
        else EXPECT_TRUE(st.ok()) << st.error_message();
        return resp;
    }
};

grpc::Status RawCall(const std::shared_ptr<grpc::Channel>& channel, const std::string& method) {
    grpc::GenericStub stub(channel);
    grpc::ClientContext ctx;
    grpc::Slice empty("");  // the zero request; a buffer never filled is refused
    grpc::ByteBuffer req(&empty, 1), resp;
    std::promise<grpc::Status> done;
    stub.UnaryCall(&ctx, method, grpc::StubOptions(), &req, &resp, [&](grpc::Status st) { done.set_value(st); });
    return done.get_future().get();
}

// Each unit's service is named after its row of the command table, and the
// server answers exactly the built rows of that table.
TEST_F(OneServer, ServesEveryBuiltUnitUnderItsTableName) {
    std::set<std::string_view> built;
#define UNIT(Cmd)                                                                       \
    {                                                                                   \
        SCOPED_TRACE(#Cmd);                                                             \
        const ApiCommand* row = FindApiCommand(Cmd::kCmdID);                            \
        ASSERT_NE(row, nullptr);                                                        \
        EXPECT_EQ(row->name, #Cmd);                                                     \
        EXPECT_EQ(std::string(Cmd::QERpc::service_full_name()), std::string(row->name) + ".QERpc"); \
        EXPECT_EQ(std::string(Cmd::kFullMethod), "/" + std::string(row->name) + ".QERpc/PCall"); \
        built.insert(row->name);                                                        \
    }
    PELLWIN_API_UNITS(UNIT)
#undef UNIT
    for (const auto& c : ApiCommands) {
        SCOPED_TRACE(std::string(c.name));
        auto st = RawCall(channel, "/" + std::string(c.name) + ".QERpc/PCall");
        if (c.name == "GetAVQueue")  // the queue refuses the zero request: no session
            EXPECT_EQ(st.error_code(), grpc::StatusCode::UNKNOWN) << st.error_message();
        else if (built.count(c.name))
            EXPECT_TRUE(st.ok()) << st.error_message();
        else
            EXPECT_EQ(st.error_code(), grpc::StatusCode::UNIMPLEMENTED);
    }
    // One call reached each object; GetAVQueue's went to the queue.
#define UNIT(Cmd)                                                        \
    if (std::string_view(#Cmd) != "GetAVQueue") {                        \
        EXPECT_EQ(objects.Cmd##Server.calls.load(), 1) << #Cmd;          \
    }
    PELLWIN_API_UNITS(UNIT)
#undef UNIT
    EXPECT_EQ(objects.GetAVQueueServer.calls.load(), 0);
}

TEST_F(OneServer, GetAVQueueHandsOutPacketsOldestFirstEachOnce) {
    // Nothing queued: no packet, and no error.
    auto first = Take("s1");
    EXPECT_FALSE(first.exist());
    EXPECT_FALSE(first.has_av_packet());

    const std::string payload(64 * 1024 + 3, '\x5a');
    for (int i = 0; i < 3; ++i) {
        GetAVQueue::AudioVideoPacket p;
        p.set_did("QRV-1");
        p.set_iframe(i == 0);
        p.set_av_format(i == 2 ? 101 : 1);
        p.set_av_seq(i);
        p.set_timestamp_ms(1798367400000ll + i);
        p.set_file_id(-1);
        p.set_payload(payload);
        queue.Push("s1", p);
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto r = Take("s1");
        ASSERT_TRUE(r.exist());
        EXPECT_EQ(r.av_packet().av_seq(), i);
        EXPECT_EQ(r.av_packet().iframe(), i == 0);
        EXPECT_EQ(r.av_packet().av_format(), i == 2 ? 101 : 1);
        EXPECT_EQ(r.av_packet().timestamp_ms(), 1798367400000ll + i);
        EXPECT_EQ(r.av_packet().file_id(), -1);
        EXPECT_EQ(r.av_packet().payload(), payload);
    }
    EXPECT_FALSE(Take("s1").exist());
    // Another session's queue is its own.
    EXPECT_FALSE(Take("s2").exist());

    // A failing PCall is the call's status, with its text.
    grpc::Status st;
    Take("", &st);
    EXPECT_EQ(st.error_code(), grpc::StatusCode::UNKNOWN);
    EXPECT_EQ(st.error_message(), "session_id is empty");
}

TEST_F(OneServer, CallersDrainingAtOnceGetEveryPacketExactlyOnce) {
    constexpr int kPackets = 200;
    for (int i = 0; i < kPackets; ++i) {
        GetAVQueue::AudioVideoPacket p;
        p.set_av_seq(i);
        p.set_payload(std::string(1024, static_cast<char>(i)));
        queue.Push("s", p);
    }
    std::mutex mu;
    std::vector<int> seqs;
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t)
        callers.emplace_back([&] {
            for (;;) {
                auto r = Take("s");
                if (!r.exist()) return;
                std::lock_guard<std::mutex> l(mu);
                seqs.push_back(r.av_packet().av_seq());
            }
        });
    for (auto& c : callers) c.join();
    std::set<int> distinct(seqs.begin(), seqs.end());
    EXPECT_EQ(seqs.size(), static_cast<size_t>(kPackets));
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kPackets));
}

}  // namespace
}  // namespace pellwin::useragent
