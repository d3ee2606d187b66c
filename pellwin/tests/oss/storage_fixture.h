// A fake storage service over https (test CA, *.oss.test and
// *.cos.ap-x.tcos.test certificate) with the storage settings pointed at
// it, a provider-A client of bucket "bkt" and a provider-B client of bucket
// "b-1250000000".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_object_storage/object_storage.h"
#include "oss/alioss/alioss.h"
#include "oss/core/settings.h"
#include "support/test_pki.h"

namespace pellwin::oss::testing {

// Certificate chain and key come from the same generated PKI whose CA the fixture hands to the
// clients, so a handshake succeeds only through that CA.
inline std::shared_ptr<boost::asio::ssl::context> StorageTls() {
    auto ctx = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    ctx->use_certificate_chain_file(testsupport::Pki().storageCert);
    ctx->use_private_key_file(testsupport::Pki().storageKey, boost::asio::ssl::context::pem);
    return ctx;
}

// A read may hand over bytes together with a status that is not ok, so the bytes are appended
// before the status ends the loop. End of data and a failure end it alike: a cut body comes back
// as a shorter string, which the caller notices by comparing contents.
inline std::string ReadAll(Reader& r) {
    std::string out;
    uint8_t buf[4096];
    for (;;) {
        auto got = r.Read(buf, sizeof buf);
        if (got.hasValue()) out.append(reinterpret_cast<const char*>(buf), got.value());
        if (!got.ok()) break;
    }
    return out;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string FileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Replaces what the file held. The stream closes on return, so the text is on disk before a client
// opens the path.
inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

// Each test gets its own fake service and its own scratch directory, but the storage settings are
// shared by the whole process, so tests of this fixture cannot overlap within one process.
class StorageTest : public ::testing::Test {
protected:
    static constexpr const char* kId = "LTAItestkeyid";
    static constexpr const char* kSecret = "test-secret-value";

    void SetUp() override {
        fake_object_storage::Options o;
        o.accessId = kId;
        o.secret = kSecret;
        o.token = token();
        o.tls = StorageTls();
        o.stsAccessId = kId;
        o.stsSecret = kSecret;
        // Must come before the settings below, which read the ports the fake got. If it fails,
        // gtest skips the test body but still runs TearDown, with dir still empty.
        ASSERT_TRUE(fake.start(o));
        core::StorageSettings s;
        s.http.caFile = testsupport::Pki().caCert;
        // Names are mapped to the loopback ports while URLs keep the real host names, so bucket
        // hosts and certificate checks work as in production. For example,
        // b-1250000000.cos.ap-x.tcos.test falls under the third pattern.
        s.http.resolve = {{"oss.test", "127.0.0.1:" + std::to_string(fake.port())},
                          {"*.oss.test", "127.0.0.1:" + std::to_string(fake.port())},
                          {"*.cos.ap-x.tcos.test", "127.0.0.1:" + std::to_string(fake.port())},
                          {"sts.test", "127.0.0.1:" + std::to_string(fake.stsPort())}};
        s.aliStsEndpoint = "https://sts.test";
        s.txStsEndpoint = "https://sts.test";
        core::SetStorageSettings(s);
        char tmpl[] = "/tmp/pellwin-oss-XXXXXX";
        // mkdtemp fills in the X's inside tmpl and returns that same buffer; the string copies it
        // before the array goes out of scope.
        dir = ::mkdtemp(tmpl);
    }

    void TearDown() override {
        fake.stop();
        // Back to defaults, so that the test CA and the loopback mappings do not reach later
        // tests.
        core::SetStorageSettings(core::StorageSettings());
        // The error_code form keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Read by SetUp for the fake and by both config builders for the client, so one override
    // changes the two sides together. SetUp may call it virtually because the object is fully
    // constructed by then.
    virtual std::string token() const { return ""; }

    core::Config config(const std::string& bucket = "bkt") const {
        core::Config c;
        c.OssType = core::OssType::Ali;
        c.Endpoint = "oss.test";
        c.AccessID = kId;
        c.AccessKey = kSecret;
        c.Bucket = bucket;
        c.Token = token();
        c.ArnRW = "acs:ram::1:role/rw";
        return c;
    }

    // EXPECT is used because ASSERT cannot return from a function with a result. On failure the
    // pointer is null, so a caller that goes on must not dereference it.
    core::OssClientPtr client(const std::vector<core::ClientOption>& options = {}) {
        auto c = alioss::NewOssClient(config(), options);
        EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error().text());
        return c.ok() ? c.value() : nullptr;
    }

    static constexpr const char* kTxBucket = "b-1250000000";
    static constexpr const char* kTxHost = "b-1250000000.cos.ap-x.tcos.test";

    // Bucket is left unset on purpose of the tests: the client has to derive it from the host,
    // whose first part is kTxBucket.
    core::Config txConfig() const {
        core::Config c;
        c.OssType = core::OssType::Tx;
        c.Endpoint = std::string("https://") + kTxHost;
        c.AccessID = kId;
        c.AccessKey = kSecret;
        c.RegionId = "ap-x";
        c.Token = token();
        return c;
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    fake_object_storage::FakeObjectStorage fake;
    std::string dir;
};

}  // namespace pellwin::oss::testing
