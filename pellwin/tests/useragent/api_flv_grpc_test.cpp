// The FLV-link unit's gRPC service on a real gRPC server on 127.0.0.1 (port
// read back): the generated stub, a raw call on its method path, a failing
// PCall and an interceptor.
#include <gtest/gtest.h>

#include <grpcpp/grpcpp.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ConnGetFlv.qegrpc.h"
#include "support/grpc_raw_call.h"
#include "grpc_loopback.h"

namespace pellwin::useragent {
namespace {

// Makes the links from the request the way the agent shapes them; refuses a
// recording longer than five minutes.
struct FlvStub : ConnGetFlv::QERpcServer {
    std::atomic<int> calls{0};
    std::mutex mu;
    ConnGetFlv::Req last;

    Result<ConnGetFlv::Resp> PCall(grpc::ServerContext*, const ConnGetFlv::Req& req) override {
        calls.fetch_add(1);
        {
            std::lock_guard<std::mutex> l(mu);
            last = req;
        }
        if (req.record_sec() > 300) return Error::Format("RecordSec(%d) > 300", req.record_sec());
        ConnGetFlv::Resp resp;
        resp.set_code(req.channel());  // stands for the camera's play code
        resp.set_flv_link("https://live.x:8443/live/" + req.did() + ".flv");
        resp.set_mjpeg_link("https://live.x:9443/v3/useragent/mjpeg/u?did=" + req.did() + "&&req_time=1&&sign_key=k");
        resp.set_qos(req.qos());
        resp.set_format(req.format());
        resp.set_rtmp_link("rtmp://live.x:1935/live/" + req.did() + "_u");
        return resp;
    }
};

struct FlvServer : GrpcLoopback {
    FlvStub stub;

    void Start(qerpc::UnaryServerInterceptor interceptor = {}) {
        Serve([&](grpc::ServerBuilder& b) {
            services.push_back(ConnGetFlv::RegisterQERpcServer(b, stub, std::move(interceptor)));
        });
    }
    grpc::Status Call(const ConnGetFlv::Req& req, ConnGetFlv::Resp& resp) {
        grpc::ClientContext ctx;
        return ConnGetFlv::QERpc::NewStub(channel)->PCall(&ctx, req, &resp);
    }
};

ConnGetFlv::Req Recording(int sec) {
    ConnGetFlv::Req req;
    req.set_session_id("s1");
    req.set_did("D1");
    req.set_qos(2);
    req.set_format(1);
    req.set_record_sec(sec);
    req.set_record_key(std::string(32, 'k'));
    req.set_lslat("L");
    return req;
}

TEST_F(FlvServer, TheStubAnswersWithTheLinks) {
    Start();
    ConnGetFlv::Resp resp;
    auto st = Call(Recording(300), resp);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(resp.flv_link(), "https://live.x:8443/live/D1.flv");
    EXPECT_EQ(resp.rtmp_link(), "rtmp://live.x:1935/live/D1_u");
    EXPECT_EQ(resp.qos(), 2);
    EXPECT_EQ(resp.format(), 1);
    std::lock_guard<std::mutex> l(stub.mu);
    EXPECT_EQ(stub.last.record_key(), std::string(32, 'k'));
    EXPECT_EQ(stub.last.lslat(), "L");
}

TEST_F(FlvServer, AFailingPCallIsUnknownWithItsText) {
    Start();
    ConnGetFlv::Resp resp;
    auto st = Call(Recording(301), resp);
    EXPECT_EQ(st.error_code(), grpc::StatusCode::UNKNOWN);
    EXPECT_EQ(st.error_message(), "RecordSec(301) > 300");
    EXPECT_EQ(stub.calls.load(), 1);
}

TEST_F(FlvServer, OnTheMethodPathTheAnswerEndsWithItsCode) {
    Start();
    // channel 7, did "D", qos 2, format 1, and a field the schema does not know.
    const std::string req = std::string("\x08\x07\x62\x01" "D" "\x10\x02\x28\x01", 9) + "\xa8\x01\x05";
    std::string answer;
    auto st = RawCall(channel, "/ConnGetFlv.QERpc/PCall", req, answer);
    ASSERT_TRUE(st.ok()) << st.error_message();
    ConnGetFlv::Resp resp;
    ASSERT_TRUE(resp.ParseFromString(answer));
    EXPECT_EQ(resp.code(), 7);
    EXPECT_EQ(resp.flv_link(), "https://live.x:8443/live/D.flv");
    // Fields 1 to 5 in turn, then code.
    EXPECT_EQ(static_cast<unsigned char>(answer[0]), 0x0a);
    EXPECT_EQ(answer.substr(answer.size() - 2), std::string("\x30\x07", 2));
    EXPECT_EQ(answer, resp.SerializeAsString());
    // The unknown request field reached PCall beside the known ones.
    std::lock_guard<std::mutex> l(stub.mu);
    EXPECT_EQ(stub.last.did(), "D");
    EXPECT_EQ(stub.last.format(), 1);
    EXPECT_EQ(stub.last.SerializeAsString(), std::string("\x08\x07\x10\x02\x28\x01\x62\x01" "D", 9) + "\xa8\x01\x05");
}

TEST_F(FlvServer, AnInterceptorSeesTheMethodPath) {
    std::mutex mu;
    std::vector<std::string> methods;
    Start([&](grpc::ServerContext* ctx, const google::protobuf::Message& req, const qerpc::UnaryServerInfo& info,
              const qerpc::UnaryHandler& handler) -> qerpc::AnyAnswer {
        {
            std::lock_guard<std::mutex> l(mu);
            methods.push_back(info.FullMethod);
        }
        return handler(ctx, req);
    });
    ConnGetFlv::Resp resp;
    ASSERT_TRUE(Call(Recording(0), resp).ok());
    EXPECT_EQ(resp.qos(), 2);
    std::lock_guard<std::mutex> l(mu);
    EXPECT_EQ(methods, std::vector<std::string>{"/ConnGetFlv.QERpc/PCall"});
}

}  // namespace
}  // namespace pellwin::useragent
