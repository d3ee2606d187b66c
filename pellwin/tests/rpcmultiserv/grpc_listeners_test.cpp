// The runner's gRPC listeners, plain and with TLS, with a test ConnVideoPlay
// service; and the peer a call reports.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ConnVideoPlay.grpc.pb.h"
#include "common/global/conf.h"
#include "micro/rpcmultiserv/loopback.h"
#include "micro/rpcmultiserv/remoteinfo.h"
#include "qerpc/grpclimits.h"
#include "runner_support.h"
#include "support/log_capture.h"
#include "support/test_pki.h"

namespace pellwin::rpcmultiserv {
namespace {

using namespace testing;
using testsupport::Pki;

// Makes the peer seen by the server visible to the test: the reply repeats qos and carries fps 25
// only if the peer had a port above 0, and the host is added to hosts.
class VideoPlay final : public ConnVideoPlay::QERpc::Service {
public:
    grpc::Status PCall(grpc::ServerContext* ctx, const ConnVideoPlay::Req* req, ConnVideoPlay::Resp* resp) override {
        auto peer = GrpcRemoteInfo(ctx);
        if (!peer.ok()) return grpc::Status(grpc::StatusCode::INTERNAL, peer.error().text());
        resp->set_qos(req->qos());
        resp->set_fps(peer.value().port > 0 ? 25 : 0);
        {
            // gRPC may run calls on several threads at once, so hosts is touched only under mu, by
            // the test as well.
            std::lock_guard<std::mutex> lk(mu);
            hosts.push_back(peer.value().host);
        }
        return grpc::Status::OK;
    }
    std::mutex mu;
    std::vector<std::string> hosts;
};

// Returns the whole file as one string; a file that cannot be opened gives an empty one.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

grpc::Status call(const std::shared_ptr<grpc::ChannelCredentials>& creds, uint16_t port, ConnVideoPlay::Resp& resp) {
    grpc::ChannelArguments args = qerpc::MessageLimitArgs();
    args.SetSslTargetNameOverride("localhost");
    auto ch = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port), creds, args);
    auto stub = ConnVideoPlay::QERpc::NewStub(ch);
    grpc::ClientContext ctx;
    // Makes a listener that never answers fail the test after 20 seconds instead of hanging it.
    ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
    ConnVideoPlay::Req req;
    req.set_qos(3);
    return stub->PCall(&ctx, req, &resp);
}

TEST(RunnerGrpc, PlainAndTLSListenersReachTheService) {
    const uint16_t plain = FreePort(), secure = FreePort();
    svc::LisConf tls = Lis(Uri("grpctls", secure));
    tls.TlsCrt = Pki().serverCert;
    tls.TlsKey = Pki().serverKey;
    Runner r({Lis(Uri("grpc", plain)), tls});
    VideoPlay service;
    int registered = 0;
    // The runner calls this once for each gRPC listener, so the same service object is added to
    // two servers and registered ends at 2.
    r.ms->SetGrpcServiceRegister([&](grpc::ServerBuilder& b) {
        ++registered;
        b.RegisterService(&service);
    });
    auto st = r.ms->Start();
    ASSERT_TRUE(st.ok()) << st.error().text();
    EXPECT_EQ(registered, 2);
    EXPECT_EQ(r.ms->GrpcServers().size(), 2u);

    ConnVideoPlay::Resp a;
    auto s = call(grpc::InsecureChannelCredentials(), plain, a);
    ASSERT_TRUE(s.ok()) << s.error_message();
    EXPECT_EQ(a.qos(), 3);
    EXPECT_EQ(a.fps(), 25);

    grpc::SslCredentialsOptions opts;
    // The test CA is the only root given to the client, so the call succeeds only if the listener
    // presents a certificate that this CA vouches for.
    opts.pem_root_certs = slurp(Pki().caCert);
    ConnVideoPlay::Resp b;
    s = call(grpc::SslCredentials(opts), secure, b);
    ASSERT_TRUE(s.ok()) << s.error_message();
    EXPECT_EQ(b.qos(), 3);

    std::lock_guard<std::mutex> lk(service.mu);
    EXPECT_EQ(service.hosts, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
}

TEST(RunnerGrpc, ListenerFailuresNameTheServer) {
    // A port someone else listens on.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one; getsockname reads it back below. The
    // socket keeps listening while the rows run, so the runner cannot have that port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
    const uint16_t held = ntohs(a.sin_port);

    const std::string busy = Uri("grpc", held);
    svc::LisConf noCert = Lis(Uri("grpctls", FreePort()));
    // The key file is a real one, so the error has to come from opening the certificate.
    noCert.TlsCrt = Pki().dir + "/absent.pem";
    noCert.TlsKey = Pki().serverKey;
    // The first row's text stops after "net.Listen, " because what follows is not fixed here. The
    // second spells out the path and the system's message.
    struct Row {
        svc::LisConf lis;
        std::string error;
    } const rows[] = {
        {Lis(busy), "runServer(" + busy + "), error: GrpcServ(), error: net.Listen, "},
        {noCert, "runServer(" + noCert.Uri + "), error: GrpcTLSServ(), error: open " + noCert.TlsCrt +
                     ": No such file or directory"},
    };
    for (const auto& row : rows) {
        Runner r({row.lis});
        r.ms->SetGrpcServiceRegister([](grpc::ServerBuilder&) {});
        auto st = r.ms->Start();
        ASSERT_FALSE(st.ok()) << row.lis.Uri;
        // Only as many characters as the row gives are compared, which lets the real error go on
        // after them.
        EXPECT_EQ(st.error().text().substr(0, row.error.size()), row.error) << row.lis.Uri;
        EXPECT_TRUE(r.ms->GrpcServers().empty());
    }
    ::close(holder);
}

TEST(RunnerGrpc, PlaintextAndFactoryModeStayOnLoopback) {
    // The rows below switch factory mode in settings shared by the whole process, so a copy is
    // kept to put back after them.
    const global::PrivateConfig saved = global::PrivateConf;
    const uint16_t port = FreePort();
    auto tlsOn = [&](const std::string& host) {
        svc::LisConf l = Lis("grpctls://" + host + ":" + std::to_string(port));
        l.TlsCrt = Pki().serverCert;
        l.TlsKey = Pki().serverKey;
        return l;
    };
    const std::string all = "0.0.0.0:" + std::to_string(port);
    // Plaintext is held to loopback with or without factory mode. With TLS another address is
    // refused when factory mode is on, and loopback is still served then.
    struct Row {
        const char* what;
        svc::LisConf lis;
        bool factory;
        std::string error;  // empty: it serves
    } const rows[] = {
        {"plaintext on every interface", Lis("grpc://0.0.0.0:" + std::to_string(port)), false,
         "GrpcServ(), error: " + all + " is no loopback address, plaintext gRPC serves loopback only, use grpctls"},
        {"plaintext on an empty host", Lis("grpc://:" + std::to_string(port)), false,
         "GrpcServ(), error: " + all + " is no loopback address, plaintext gRPC serves loopback only, use grpctls"},
        {"factory mode with TLS on every interface", tlsOn("0.0.0.0"), true,
         "GrpcTLSServ(), error: " + all + " is no loopback address, factory mode serves gRPC on loopback only"},
        {"factory mode with TLS on loopback", tlsOn("127.0.0.1"), true, ""},
        {"factory mode with plaintext on loopback", Lis(Uri("grpc", port)), true, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        global::PrivateConf.Factory.Enable = row.factory;
        // A server without a service binds no port; the service outlives it.
        VideoPlay service;
        // The two rows that serve use the same port one after the other, so the runner has to give
        // it up when it goes out of scope at the end of its row.
        Runner r({row.lis});
        int registered = 0;
        r.ms->SetGrpcServiceRegister([&](grpc::ServerBuilder& b) {
            ++registered;
            b.RegisterService(&service);
        });
        auto st = r.ms->Start();
        if (row.error.empty()) {
            EXPECT_TRUE(st.ok()) << st.error().text();
            EXPECT_EQ(r.ms->GrpcServers().size(), 1u);
            continue;
        }
        ASSERT_FALSE(st.ok());
        // The rows hold only the inner part of the error; the runner puts the listener's URI in
        // front of it.
        EXPECT_EQ(st.error().text(), "runServer(" + row.lis.Uri + "), error: " + row.error);
        // The address is refused before the registrar is called, so no service was added to a
        // builder.
        EXPECT_EQ(registered, 0) << "nothing was built";
        EXPECT_TRUE(r.ms->GrpcServers().empty());
    }
    global::PrivateConf = saved;
}

TEST(RunnerGrpc, LoopbackHosts) {
    const std::pair<const char*, bool> rows[] = {
        {"127.0.0.1", true},  {"127.8.9.10", true}, {"::1", true},       {"::ffff:127.0.0.1", true},
        {"localhost", true},  {"LocalHost", true},  {"", false},         {"0.0.0.0", false},
        {"::", false},        {"10.0.0.1", false},  {"128.0.0.1", false}, {"::ffff:10.0.0.1", false},
        {"example.org", false}, {"127.0.0.1.example.org", false},
    };
    for (const auto& [host, loop] : rows) EXPECT_EQ(IsLoopbackHost(host), loop) << host;
}

}  // namespace
}  // namespace pellwin::rpcmultiserv
