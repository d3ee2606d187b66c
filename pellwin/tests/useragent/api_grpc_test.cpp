// The units' gRPC services on a real gRPC server on 127.0.0.1 (port read
// back), called through real channels and the generated stubs.
#include <gtest/gtest.h>

#include <grpcpp/grpcpp.h>

#include <memory>
#include <mutex>
#include <vector>

#include "support/grpc_raw_call.h"
#include "ravlink/useragent/api_unit_grpc_headers.h"
#include "grpc_loopback.h"

namespace pellwin::useragent {
namespace {

// Answers each call with what `answer` makes of the request.
template <typename Req, typename Resp>
struct Answering : qerpc::QERpcServer<Req, Resp> {
    // The default succeeds with an empty Resp, so a test only sets `answer` for the units whose
    // reply it looks at. It is a plain std::function without a lock and is read on server threads,
    // so assign it before the call that uses it.
    std::function<Result<Resp>(const Req&)> answer = [](const Req&) -> Result<Resp> { return Resp(); };
    // Atomic because PCall counts on a gRPC server thread while the test body reads the number.
    std::atomic<int> calls{0};
    Result<Resp> PCall(grpc::ServerContext*, const Req& req) override {
        // Counted before `answer` runs, so a call that ends in an Error is counted as well.
        calls.fetch_add(1);
        return answer(req);
    }
};

// One server object per unit, every unit registered.
struct AllUnits {
// Token pasting names the members: UNIT(ConnDirList) declares ConnDirListServer, which the tests
// then reach as objects.ConnDirListServer.
#define UNIT(Cmd) Answering<Cmd::Req, Cmd::Resp> Cmd##Server;
    PELLWIN_API_UNITS(UNIT)
#undef UNIT
};

struct GrpcServer : GrpcLoopback {
    AllUnits objects;

    // Without an argument the interceptor is an empty function, and calls go straight to PCall.
    void Start(qerpc::UnaryServerInterceptor interceptor = {}) {
        Serve([&](grpc::ServerBuilder& b) {
// The line is expanded once for each unit, so the interceptor is passed on without std::move;
// moving it would leave the later units with an emptied one.
#define UNIT(Cmd) services.push_back(Cmd::RegisterQERpcServer(b, objects.Cmd##Server, interceptor));
            PELLWIN_API_UNITS(UNIT)
#undef UNIT
        });
    }
};

TEST_F(GrpcServer, EveryUnitAnswersOnItsMethod) {
    objects.ConnDirListServer.answer = [](const ConnDirList::Req& req) -> Result<ConnDirList::Resp> {
        ConnDirList::Resp resp;
        resp.set_total(req.page_size());
        // 18446744073709551615 is 2^64 - 1, the largest uint64, so a trip through a signed or
        // floating type on the way would show.
        resp.add_lists()->set_file_id(18446744073709551615ull);
        return resp;
    };
    Start();
    {
        auto stub = ConnDirList::QERpc::NewStub(channel);
        grpc::ClientContext ctx;
        ConnDirList::Req req;
        req.set_page_size(50);
        ConnDirList::Resp resp;
        auto st = stub->PCall(&ctx, req, &resp);
        ASSERT_TRUE(st.ok()) << st.error_message();
        EXPECT_EQ(resp.total(), 50);
        ASSERT_EQ(resp.lists_size(), 1);
        EXPECT_EQ(resp.lists(0).file_id(), 18446744073709551615ull);
    }
    {
        auto stub = AVQueueClear::QERpc::NewStub(channel);
        grpc::ClientContext ctx;
        AVQueueClear::Resp resp;
        auto st = stub->PCall(&ctx, AVQueueClear::Req(), &resp);
        ASSERT_TRUE(st.ok()) << st.error_message();
        // No `answer` was set for this unit, so the default empty Resp arrives and encodes to zero
        // bytes.
        EXPECT_EQ(resp.ByteSizeLong(), 0u);
    }
    // Every unit's own method answers, and only its object is called.
#define UNIT(Cmd)                                                          \
    {                                                                      \
        SCOPED_TRACE(#Cmd);                                                \
        const int before = objects.Cmd##Server.calls.load();               \
        grpc::ClientContext ctx;                                           \
        Cmd::Resp resp;                                                    \
        auto st = Cmd::QERpc::NewStub(channel)->PCall(&ctx, Cmd::Req(), &resp); \
        EXPECT_TRUE(st.ok()) << st.error_message();                        \
        EXPECT_EQ(objects.Cmd##Server.calls.load(), before + 1);           \
        EXPECT_STREQ(Cmd::kFullMethod, "/" #Cmd ".QERpc/PCall");           \
    }
    // The count is compared with `before` and not with 1, because ConnDirList was already called
    // above: its counter goes from 1 to 2 here, that of an untouched unit from 0 to 1.
    PELLWIN_API_UNITS(UNIT)
#undef UNIT
}

TEST_F(GrpcServer, AFailingPCallIsUnknownWithItsText) {
    objects.ConnAlarmGetServer.answer = [](const ConnAlarmGet::Req& req) -> Result<ConnAlarmGet::Resp> {
        return Error::Format("no device connection: %s", req.did());
    };
    Start();
    grpc::ClientContext ctx;
    ConnAlarmGet::Req req;
    req.set_did("D1");
    ConnAlarmGet::Resp resp;
    auto st = ConnAlarmGet::QERpc::NewStub(channel)->PCall(&ctx, req, &resp);
    EXPECT_EQ(st.error_code(), grpc::StatusCode::UNKNOWN);
    // The did from the request is in the text, so the message must come from this PCall and reach
    // the client unchanged.
    EXPECT_EQ(st.error_message(), "no device connection: D1");
}

TEST_F(GrpcServer, AnInterceptorSeesTheMethodAndServerAndCanReplaceTheAnswer) {
    std::mutex mu;
    std::vector<std::string> methods;
    std::vector<const qerpc::QERpcServerBase*> servers;
    // The lambda captures the locals by reference and runs on server threads, hence the mutex.
    // Each call below blocks until its answer is in, so the vectors are complete when they are
    // compared.
    Start([&](grpc::ServerContext* ctx, const google::protobuf::Message& req, const qerpc::UnaryServerInfo& info,
              const qerpc::UnaryHandler& handler) -> qerpc::AnyAnswer {
        {
            std::lock_guard<std::mutex> l(mu);
            methods.push_back(info.FullMethod);
            servers.push_back(info.Server);
        }
        // Returning without calling `handler` skips PCall altogether, which the zero call count of
        // ConnChanStateServer confirms further down.
        if (info.FullMethod == "/ConnChanState.QERpc/PCall") {
            auto replaced = std::make_shared<ConnChanState::Resp>();
            replaced->add_chans()->set_state(7);
            // The answer goes back as a pointer to the Message base, since one interceptor serves
            // units with different Resp types.
            return std::shared_ptr<google::protobuf::Message>(replaced);
        }
        // Deliberately a ConnDirDel::Resp for a ConnDirCreate call, to see that the concrete type
        // is checked before the answer is sent.
        if (info.FullMethod == "/ConnDirCreate.QERpc/PCall")
            return std::shared_ptr<google::protobuf::Message>(std::make_shared<ConnDirDel::Resp>());
        return handler(ctx, req);
    });
    // Setting this after Start still works, because the service calls this same object and no
    // request has been sent yet.
    objects.ConnCustomCmdServer.answer = [](const ConnCustomCmd::Req& req) -> Result<ConnCustomCmd::Resp> {
        ConnCustomCmd::Resp resp;
        resp.set_arg_bytes(req.arg_bytes());
        return resp;
    };
    {
        grpc::ClientContext ctx;
        ConnChanState::Resp resp;
        auto st = ConnChanState::QERpc::NewStub(channel)->PCall(&ctx, ConnChanState::Req(), &resp);
        ASSERT_TRUE(st.ok()) << st.error_message();
        ASSERT_EQ(resp.chans_size(), 1);
        EXPECT_EQ(resp.chans(0).state(), 7);
        EXPECT_EQ(objects.ConnChanStateServer.calls.load(), 0);
    }
    {
        grpc::ClientContext ctx;
        ConnCustomCmd::Req req;
        req.set_arg_bytes("through");
        ConnCustomCmd::Resp resp;
        auto st = ConnCustomCmd::QERpc::NewStub(channel)->PCall(&ctx, req, &resp);
        ASSERT_TRUE(st.ok()) << st.error_message();
        EXPECT_EQ(resp.arg_bytes(), "through");
    }
    {
        // An answer of another unit's type fails the call.
        grpc::ClientContext ctx;
        ConnDirCreate::Resp resp;
        auto st = ConnDirCreate::QERpc::NewStub(channel)->PCall(&ctx, ConnDirCreate::Req(), &resp);
        EXPECT_EQ(st.error_code(), grpc::StatusCode::UNKNOWN);
        // Only the name of the expected type is looked for, which leaves the rest of the wording
        // free to change.
        EXPECT_NE(st.error_message().find("ConnDirCreate.Resp"), std::string::npos) << st.error_message();
    }
    std::lock_guard<std::mutex> l(mu);
    EXPECT_EQ(methods, (std::vector<std::string>{"/ConnChanState.QERpc/PCall", "/ConnCustomCmd.QERpc/PCall",
                                                 "/ConnDirCreate.QERpc/PCall"}));
    // ASSERT and not EXPECT, because the next lines index into the vector.
    ASSERT_EQ(servers.size(), 3u);
    // Comparing addresses shows that info.Server is the registered object itself and not a copy.
    EXPECT_EQ(servers[0], &objects.ConnChanStateServer);
    EXPECT_EQ(servers[1], &objects.ConnCustomCmdServer);
}

TEST_F(GrpcServer, RequestsThatDoNotDecodeNeverReachPCall) {
    Start();
    std::string answer;
    // A few bytes claiming a 50 MB dir_path.
    const std::string claim = std::string("\x0a\x80\x80\x80\x19", 5) + "abc";
    // The bytes 80 80 80 19 are a varint of 25 * 2^21 = 52428800, but only three bytes follow.
    // Parsing fails on the missing data, so PCall gets no half-filled Req.
    auto st = RawCall(channel, "/ConnDirList.QERpc/PCall", claim, answer);
    EXPECT_EQ(st.error_code(), grpc::StatusCode::INTERNAL) << st.error_message();
    EXPECT_EQ(objects.ConnDirListServer.calls.load(), 0);
    // A string cut short.
    st = RawCall(channel, "/ConnDirList.QERpc/PCall", std::string("\x0a\x05" "ab", 4), answer);
    // The length byte says 5 and only "ab" follows.
    EXPECT_EQ(st.error_code(), grpc::StatusCode::INTERNAL) << st.error_message();
    EXPECT_EQ(objects.ConnDirListServer.calls.load(), 0);
    // An empty request is the zero Req; an empty answer is zero bytes.
    st = RawCall(channel, "/ConnDirList.QERpc/PCall", "", answer);
    EXPECT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(answer, "");
    // This is the first request to be counted; the two malformed ones left the counter at zero.
    EXPECT_EQ(objects.ConnDirListServer.calls.load(), 1);
    // No such unit or method.
    st = RawCall(channel, "/IotEventPut.QERpc/PCall", "", answer);
    EXPECT_EQ(st.error_code(), grpc::StatusCode::UNIMPLEMENTED);
    st = RawCall(channel, "/ConnDirList.QERpc/Other", "", answer);
    // Here the service exists and only the method name is unknown, whereas the path before it
    // names a service that was not registered.
    EXPECT_EQ(st.error_code(), grpc::StatusCode::UNIMPLEMENTED);
}

// The handler alone, as the generated service calls it.
TEST(GrpcHandler, WithAndWithoutInterceptor) {
    Answering<ConnAudioPlay::Req, ConnAudioPlay::Resp> srv;
    srv.answer = [](const ConnAudioPlay::Req& req) -> Result<ConnAudioPlay::Resp> {
        ConnAudioPlay::Resp r;
        r.set_track(req.channel());
        return r;
    };
    ConnAudioPlay::Req req;
    req.set_channel(2);
    ConnAudioPlay::Resp out;
    // The null fourth argument means no interceptor, so the handler calls PCall directly. The null
    // context does no harm because this PCall ignores it.
    ASSERT_TRUE(ConnAudioPlay::_QERpc_PCall_Handler(srv, nullptr, req, nullptr, out).ok());
    EXPECT_EQ(out.track(), 2);
    // Its handler parameter is unnamed and never called, so the request ends here with an error.
    qerpc::UnaryServerInterceptor refuse = [](grpc::ServerContext*, const google::protobuf::Message&,
                                              const qerpc::UnaryServerInfo& info,
                                              const qerpc::UnaryHandler&) -> qerpc::AnyAnswer {
        return Error::Format("refused %s", info.FullMethod);
    };
    auto st = ConnAudioPlay::_QERpc_PCall_Handler(srv, nullptr, req, &refuse, out);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "refused /ConnAudioPlay.QERpc/PCall");
    // Still 1 from the first call: the refused one did not get as far as PCall.
    EXPECT_EQ(srv.calls.load(), 1);
}

}  // namespace
}  // namespace pellwin::useragent
