// The small functions of the connection and directory schemas: the query
// signature, the stale test, hole keys, the broker client id, and the
// directory controllers on a registry.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "base/glbs/GetServersByUser.qerpc.h"
#include "protoc/base/glbs/controllers.h"
#include "protoc/base/glbs/signature.h"
#include "protoc/qemq/qemqd/clientid.h"
#include "protoc/ravlink/ravlinkp2p/holekey.h"
#include "support/log_capture.h"

namespace pellwin {
namespace {

std::string opensslMd5(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr), 1);
    static const char k[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += k[digest[i] >> 4];
        out += k[digest[i] & 15];
    }
    return out;
}

TEST(DirectorySignature, IsTheMd5OfSecretAndDecimalTime) {
    EXPECT_EQ(glbs::AccessSignkey("s3cr3t", 1700000000), opensslMd5("s3cr3t1700000000"));
    EXPECT_EQ(glbs::AccessSignkey("s3cr3t", 1700000000).size(), 32u);
    GetConnServersByUser::Req req;
    glbs::SignQuery(req, "client-1", "s3cr3t", 1700000000);
    EXPECT_EQ(req.access_key(), "client-1");
    EXPECT_EQ(req.req_time(), 1700000000);
    EXPECT_EQ(req.access_signkey(), opensslMd5("s3cr3t1700000000"));
    EXPECT_EQ(req.SerializeAsString().find("s3cr3t"), std::string::npos);
}

TEST(DirectorySignature, StaleTable) {
    struct Row {
        int64_t reqTime;
        const char* signKey;
        int64_t now;
        bool stale;
    };
    const int64_t timeout = 600;
    const Row rows[] = {
        {0, "k", 1'000'000, false},        // unsigned entry
        {1000, "", 1'000'000, false},      // no signature
        {1000, "k", 1000 + timeout, false},  // exactly at the time-out
        {1000, "k", 1001 + timeout, true},
        {1000, "k", 1000, false},
        {-5, "k", 1'000'000, false},
    };
    for (const auto& r : rows) {
        GetConnServersByUser::Conninfo c;
        c.set_req_time(r.reqTime);
        c.set_sign_key(r.signKey);
        EXPECT_EQ(glbs::IsStale(c, timeout, r.now), r.stale) << r.reqTime << " " << r.signKey << " " << r.now;
    }
}

TEST(HoleKey, ThirtyTwoCharactersByLength) {
    const std::string k32 = "0123456789abcdef0123456789ABCDEF";
    struct Row {
        std::string hole;
        std::string key;
    };
    const Row rows[] = {
        {"xy" + k32, k32},
        {k32 + k32.substr(0, 16) + "zzzzzzzzzzzzzzzz", k32},
        {k32, k32},
        {"short", "short"},
        {"", ""},
        {k32 + "123", k32 + "123"},  // 35: whole
    };
    for (const auto& r : rows) EXPECT_EQ(ravlinkp2p::HoleKey(r.hole), r.key) << r.hole.size();
}

TEST(BrokerClientId, AccountOrMd5OfAccountAndHardware) {
    EXPECT_EQ(qemqd::ClientID("acc", "YYYYYYYY"), "acc");
    EXPECT_EQ(qemqd::ClientID("acc", "acc"), "acc");
    EXPECT_EQ(qemqd::ClientID("acc", "hw-1"), opensslMd5("acc-hw-1"));
    EXPECT_EQ(qemqd::ClientID("acc", ""), opensslMd5("acc-"));
}

packets::CmdPacket directoryPacket(uint64_t cmd, uint8_t rpcType, uint64_t code) {
    packets::CmdPacket p;
    p.MessageType = packets::kTypePBBin;
    p.CmdID = cmd;
    p.RPCType = rpcType;
    p.Code = code;
    return p;
}

TEST(DirectoryControllers, LogARefusedAnswerThatNobodyWaitsFor) {
    testsupport::LogCapture logs;
    qerpc::Service s;
    glbs::RegisterDirectoryControllers(s);
    for (uint64_t id : {601, 602, 603, 604}) ASSERT_NE(s.GetService(id), nullptr) << id;

    auto refused = directoryPacket(604, packets::kRPCAnswer, 9);
    ASSERT_TRUE(qerpc::DispatchCmd(s, nullptr, refused, true).ok());
    EXPECT_EQ(logs.Count("GetConnServersByUser, code: 9, used: "), 1);

    auto fine = directoryPacket(602, packets::kRPCAnswer, 0);
    ASSERT_TRUE(qerpc::DispatchCmd(s, nullptr, fine, true).ok());
    // A request is taken and does nothing; an answer decoded for a waiting
    // call (dispatch off) reaches no controller.
    auto request = directoryPacket(601, packets::kRPCRequest, 0);
    (void)qerpc::DispatchCmd(s, nullptr, request, true);
    auto waited = directoryPacket(602, packets::kRPCAnswer, 4);
    ASSERT_TRUE(qerpc::DispatchCmd(s, nullptr, waited, false).ok());
    EXPECT_EQ(logs.Count("code: "), 1);
}

}  // namespace
}  // namespace pellwin
