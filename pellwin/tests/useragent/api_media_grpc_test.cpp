// ConnVideoPlay and WriteFileData as gRPC services on a real server on
// 127.0.0.1 (port read back), through an interceptor that sees each call;
// requests and answers against the message limit.
#include <gtest/gtest.h>

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ConnQorvppEncode.qegrpc.h"
#include "ConnVideoPlay.qegrpc.h"
#include "WriteFileData.qegrpc.h"
#include "grpc_loopback.h"

namespace pellwin::useragent {
namespace {

// Echoes qos and format from the request and puts in a fixed fps of 15, so a test can tell values
// that made the round trip from one set on the server.
struct VideoPlay : qerpc::QERpcServer<ConnVideoPlay::Req, ConnVideoPlay::Resp> {
    std::atomic<int> calls{0};
    Result<ConnVideoPlay::Resp> PCall(grpc::ServerContext*, const ConnVideoPlay::Req& req) override {
        // Counted before the did check, so a refused request counts as well: one good call and one
        // with an empty did make 2.
        calls.fetch_add(1);
        // The error reaches the client as status UNKNOWN with this text as its message.
        if (req.did().empty()) return Error("did is empty");
        ConnVideoPlay::Resp resp;
        resp.set_qos(req.qos());
        resp.set_fps(15);
        resp.set_format(req.format());
        return resp;
    }
};

// Keeps a copy of each request in arrival order. PCall runs on gRPC's threads while the test reads
// got from its own, so both sides take mu.
struct FileData : qerpc::QERpcServer<WriteFileData::Req, WriteFileData::Resp> {
    std::mutex mu;
    std::vector<WriteFileData::Req> got;
    Result<WriteFileData::Resp> PCall(grpc::ServerContext*, const WriteFileData::Req& req) override {
        std::lock_guard<std::mutex> l(mu);
        got.push_back(req);
        return WriteFileData::Resp();
    }
};

struct MediaGrpc : GrpcLoopback {
    VideoPlay play;
    FileData file;
    // Guards methods and servers only; FileData has its own mutex for its requests.
    std::mutex mu;
    std::vector<std::string> methods;
    // Compared by address, which shows that the interceptor was told of the very object that was
    // registered, not just of one of the same type.
    std::vector<const qerpc::QERpcServerBase*> servers;

    void SetUp() override {
        // One interceptor shared by both services. It captures the fixture, so the fixture has to
        // outlive the running server.
        qerpc::UnaryServerInterceptor seeing = [this](grpc::ServerContext* ctx, const google::protobuf::Message& req,
                                                      const qerpc::UnaryServerInfo& info,
                                                      const qerpc::UnaryHandler& next) -> qerpc::AnyAnswer {
            {
                // The lock ends with this block, before next runs, so no implementation is called
                // with the fixture's mutex held.
                std::lock_guard<std::mutex> l(mu);
                methods.push_back(info.FullMethod);
                servers.push_back(info.Server);
            }
            // Passes the call on and hands its answer back unchanged; without this step the
            // implementation would not run.
            return next(ctx, req);
        };
        Serve([&](grpc::ServerBuilder& b) {
            // gRPC does not own the services registered with a builder, so the returned objects
            // are kept in services for as long as the server runs.
            services.push_back(ConnVideoPlay::RegisterQERpcServer(b, play, seeing));
            services.push_back(WriteFileData::RegisterQERpcServer(b, file, seeing));
        });
    }
};

TEST_F(MediaGrpc, VideoPlayAndFileDataReachTheirImplementationsThroughTheInterceptor) {
    EXPECT_STREQ(ConnVideoPlay::kFullMethod, "/ConnVideoPlay.QERpc/PCall");
    EXPECT_STREQ(WriteFileData::kFullMethod, "/WriteFileData.QERpc/PCall");
    {
        // A ClientContext is good for one call only, hence a new one in each block.
        grpc::ClientContext ctx;
        ConnVideoPlay::Req req;
        req.set_session_id("s");
        req.set_did("QRV-000123-ABCDE");
        req.set_qos(2);
        req.set_format(1);
        ConnVideoPlay::Resp resp;
        auto st = ConnVideoPlay::QERpc::NewStub(channel)->PCall(&ctx, req, &resp);
        ASSERT_TRUE(st.ok()) << st.error_message();
        EXPECT_EQ(resp.qos(), 2);
        EXPECT_EQ(resp.fps(), 15);
        EXPECT_EQ(resp.format(), 1);
    }
    {
        // An empty answer travels as zero bytes and reads as the zero Resp.
        grpc::ClientContext ctx;
        WriteFileData::Req req;
        req.set_session_id("s");
        req.set_did("D");
        // Too large for 32 bits, so a narrowed fileid would show up in the byte comparison below.
        req.set_fileid(1700000000000);
        req.set_offset(65536);
        req.set_payload(std::string(4096, '\x5a'));
        WriteFileData::Resp resp;
        auto st = WriteFileData::QERpc::NewStub(channel)->PCall(&ctx, req, &resp);
        ASSERT_TRUE(st.ok()) << st.error_message();
        EXPECT_EQ(resp.ByteSizeLong(), 0u);
        std::lock_guard<std::mutex> l(file.mu);
        // PCall stores the request before it returns, so once the client has its answer the entry
        // is already there.
        ASSERT_EQ(file.got.size(), 1u);
        EXPECT_EQ(file.got[0].SerializeAsString(), req.SerializeAsString());
    }
    {
        // A failing implementation: the call fails with its text.
        grpc::ClientContext ctx;
        ConnVideoPlay::Resp resp;
        auto st = ConnVideoPlay::QERpc::NewStub(channel)->PCall(&ctx, ConnVideoPlay::Req(), &resp);
        EXPECT_EQ(st.error_code(), grpc::StatusCode::UNKNOWN);
        EXPECT_EQ(st.error_message(), "did is empty");
    }
    EXPECT_EQ(play.calls.load(), 2);
    std::lock_guard<std::mutex> l(mu);
    // The order is fixed because the three calls are synchronous, each finished before the next
    // begins. The refused call is listed too, as the interceptor records before it calls on.
    EXPECT_EQ(methods, (std::vector<std::string>{"/ConnVideoPlay.QERpc/PCall", "/WriteFileData.QERpc/PCall",
                                                 "/ConnVideoPlay.QERpc/PCall"}));
    EXPECT_EQ(servers, (std::vector<const qerpc::QERpcServerBase*>{&play, &file, &play}));
}

// Answers with as many bytes as the test asks for.
struct Encode : qerpc::QERpcServer<ConnQorvppEncode::Req, ConnQorvppEncode::Resp> {
    // Set by the test's thread and read by the handler on a server thread, hence atomic.
    std::atomic<size_t> answerBytes{0};
    Result<ConnQorvppEncode::Resp> PCall(grpc::ServerContext*, const ConnQorvppEncode::Req&) override {
        ConnQorvppEncode::Resp resp;
        resp.set_output_bytes(std::string(answerBytes.load(), '\x65'));
        return resp;
    }
};

struct LimitGrpc : GrpcLoopback {
    FileData file;
    Encode encode;

    void SetUp() override {
        Serve([&](grpc::ServerBuilder& b) {
            services.push_back(WriteFileData::RegisterQERpcServer(b, file, {}));
            services.push_back(ConnQorvppEncode::RegisterQERpcServer(b, encode, {}));
        });
    }
    // The channel passed in decides which client-side limits apply. The message is slightly larger
    // than its payload: for 7 MiB, 3 bytes of did plus a 1-byte tag and a 4-byte length give
    // 7340032 + 8 = 7340040 bytes.
    grpc::Status write(const std::shared_ptr<grpc::Channel>& over, size_t bytes) {
        grpc::ClientContext ctx;
        WriteFileData::Req req;
        req.set_did("D");
        req.set_payload(std::string(bytes, '\x5a'));
        WriteFileData::Resp resp;
        return WriteFileData::QERpc::NewStub(over)->PCall(&ctx, req, &resp);
    }
    // Takes file.mu itself, so a caller must not hold it. Gives 0 when nothing has arrived yet.
    size_t lastWritten() {
        std::lock_guard<std::mutex> l(file.mu);
        return file.got.empty() ? 0 : file.got.back().payload().size();
    }
};

TEST_F(LimitGrpc, MessagesUpToTheQerpcFrameLimitPassAndLargerOnesFailCleanly) {
    constexpr size_t kMiB = 1u << 20;
    // A peer that is not ours and sends whatever it likes: only the server's
    // own limit stands in its way.
    grpc::ChannelArguments unlimited;
    unlimited.SetMaxSendMessageSize(-1);
    auto foreign = grpc::CreateCustomChannel(Target(), grpc::InsecureChannelCredentials(), unlimited);
    // A row with a non-zero request tests the request direction; a zero request means the answer
    // direction, with answer as the size to send back.
    struct Row {
        const char* what;
        bool fromForeign;
        size_t request, answer;
        grpc::StatusCode code;
    };
    const Row rows[] = {
        {"7 MiB request", false, 7 * kMiB, 0, grpc::StatusCode::OK},
        {"9 MiB request", false, 9 * kMiB, 0, grpc::StatusCode::RESOURCE_EXHAUSTED},
        {"9 MiB request from a peer without a limit", true, 9 * kMiB, 0, grpc::StatusCode::RESOURCE_EXHAUSTED},
        {"7 MiB answer", false, 0, 7 * kMiB, grpc::StatusCode::OK},
        {"9 MiB answer", false, 0, 9 * kMiB, grpc::StatusCode::RESOURCE_EXHAUSTED},
    };
    // The rows only make sense while the limit lies strictly between 7340032 and 9437184 bytes; a
    // changed limit stops the build here rather than failing row by row.
    static_assert(9 * kMiB > qerpc::kGrpcMessageLimit && 7 * kMiB < qerpc::kGrpcMessageLimit);
    // Counts the requests that should have reached the implementation, for the comparison at the
    // end.
    size_t written = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.request) {
            auto st = write(row.fromForeign ? foreign : channel, row.request);
            EXPECT_EQ(st.error_code(), row.code) << st.error_message();
            if (st.ok()) {
                ++written;
                EXPECT_EQ(lastWritten(), row.request);
            }
        } else {
            // Stored before the call goes out, since the handler reads it while serving.
            encode.answerBytes.store(row.answer);
            grpc::ClientContext ctx;
            ConnQorvppEncode::Resp resp;
            auto st = ConnQorvppEncode::QERpc::NewStub(channel)->PCall(&ctx, ConnQorvppEncode::Req(), &resp);
            EXPECT_EQ(st.error_code(), row.code) << st.error_message();
            // A refused answer must leave nothing in resp, not a part of the bytes.
            EXPECT_EQ(resp.output_bytes().size(), st.ok() ? row.answer : 0u);
        }
        // A refused message took nothing with it: the next call is served.
        auto next = write(channel, 16);
        ASSERT_TRUE(next.ok()) << next.error_message();
        // No row uses 16 bytes, so this size can only come from the small follow-up write.
        EXPECT_EQ(lastWritten(), 16u);
        ++written;
    }
    std::lock_guard<std::mutex> l(file.mu);
    // One accepted 7 MiB request plus a follow-up for each of the five rows makes 6. A refused
    // request that still reached the implementation would make got longer than written.
    EXPECT_EQ(file.got.size(), written);
}

}  // namespace
}  // namespace pellwin::useragent
