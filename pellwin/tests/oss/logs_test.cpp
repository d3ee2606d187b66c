// What the storage clients write to the agent's log: no secret, token,
// signature or signed URL, key ids masked.
#include <gtest/gtest.h>

#include "logs/qelog.h"
#include "logs/sink.h"
#include "oss/alioss/sts.h"
#include "storage_fixture.h"

namespace pellwin::oss::testing {
namespace {

// The default logger into memory for one test, raw lines kept.
class RawLog {
public:
    // Members are initialised in declaration order, sink_ and then previous_, so the old default
    // logger is saved before the body replaces it.
    RawLog() : sink_(std::make_shared<logs::CaptureSink>()), previous_(logs::DefaultLog()) {
        logs::SetDefaultLog(logs::NewLogToSink(sink_, logs::Encoding::Json, false));
    }
    // Runs even when an ASSERT leaves the test early, so a later test does not log into this sink.
    ~RawLog() { logs::SetDefaultLog(previous_); }
    std::string All() const {
        std::string out;
        for (const auto& l : sink_->Lines()) out += l + "\n";
        return out;
    }

private:
    std::shared_ptr<logs::CaptureSink> sink_;
    logs::QELogPtr previous_;
};

class StorageLogTest : public StorageTest {
protected:
    // Gives the fake service and the client configs a token that is easy to find in the log; with
    // the base's empty token the search for it would prove nothing.
    std::string token() const override { return "the-session-token"; }
};

TEST_F(StorageLogTest, NoSecretsInTheLog) {
    RawLog log;
    core::Config cfg = config("Bad_Bucket");
    // Creation succeeds although the bucket name is refused, so the log line is the visible trace
    // of the refusal.
    auto bad = alioss::NewOssClient(cfg);  // logs the refused bucket
    ASSERT_TRUE(bad.ok());
    auto c = client();
    auto url = c->SignURL("k", 60);
    ASSERT_TRUE(url.ok());
    core::STSConfig sc;
    sc.AccessID = kId;
    sc.AccessKey = "wrong-secret-value";
    sc.Bucket = "bkt";
    EXPECT_FALSE(alioss::NewSTSClient(sc).value().GetCredential({"d"}).ok());  // logs the refusal
    logs::DefaultLog()->Infow("storage config", "oss_config", logs::Json{core::ConfigLogJson(config())});
    // The same secret goes in under two spellings of field name, and the checks below expect each
    // field to stay with its value replaced.
    logs::DefaultLog()->Infow("upload settings", "access_secret", std::string(kSecret), "AccessKey", std::string(kSecret));

    const std::string all = log.All();
    // These two checks come first because an empty log would pass the absence checks below; they
    // prove that both failing paths did write something.
    ASSERT_NE(all.find("client without bucket"), std::string::npos) << all;
    ASSERT_NE(all.find("role request refused"), std::string::npos) << all;
    EXPECT_EQ(all.find(kSecret), std::string::npos) << all;
    EXPECT_EQ(all.find("wrong-secret-value"), std::string::npos) << all;
    EXPECT_EQ(all.find("the-session-token"), std::string::npos) << all;
    EXPECT_EQ(all.find(kId), std::string::npos) << all;  // only masked
    EXPECT_NE(all.find(core::MaskKeyId(kId)), std::string::npos) << all;
    EXPECT_EQ(all.find("Signature="), std::string::npos) << all;  // no signed query
    EXPECT_EQ(all.find("OSS " + std::string(kId)), std::string::npos) << all;  // no Authorization
    EXPECT_EQ(all.find(url.value()), std::string::npos);
    EXPECT_NE(all.find(R"("AccessKey":"[redacted]")"), std::string::npos) << all;
    EXPECT_NE(all.find(R"("Token":"[redacted]")"), std::string::npos) << all;
    EXPECT_NE(all.find(R"("access_secret":"[redacted]")"), std::string::npos) << all;
}

TEST(StorageLog, KeyIdMask) {
    // Four characters stay of a long id but one of "abc", so a short id is not shown whole. The
    // run of stars has a fixed length and does not tell how long the id was.
    EXPECT_EQ(core::MaskKeyId("LTAIabcdefgh"), "LTAI****");
    EXPECT_EQ(core::MaskKeyId("abc"), "a****");
    EXPECT_EQ(core::MaskKeyId(""), "****");
}

}  // namespace
}  // namespace pellwin::oss::testing
