// ToolOTA's version queries against the fake update service: the answer,
// the own version without a service, the timed check, and every way a
// manifest is refused.
#include "toolota_testing.h"

namespace {

using fake_update::Script;
using fake_update::Signature;
using otatest::OtaFixture;

class ToolOtaQuery : public OtaFixture
{
};

TEST_F(ToolOtaQuery, AnswersWithTheSignedVersion)
{
    Script script;
    script.version = "V2.0.1.7";
    fake->setScript(script);
    EXPECT_EQ(queryOnce(), QStringLiteral("V2.0.1.7"));
    ASSERT_EQ(fake->requests("/Ostrel/x64/manifest.json").size(), 1u);
    EXPECT_EQ(fake->requests("/Ostrel/x64/manifest.sig").size(), 1u);
    EXPECT_TRUE(fake->requests("ostrel.pkg").empty());
}

TEST_F(ToolOtaQuery, WithoutServiceTheOwnVersion)
{
    EXPECT_EQ(ToolOTA::appVersionText(), QStringLiteral("V1.2.3.4"));
    configure("");
    EXPECT_EQ(queryOnce(), QStringLiteral("V1.2.3.4"));
    EXPECT_TRUE(fake->requests().empty());
    // Nothing to download then.
    invoke("startUpgrade");
    ASSERT_TRUE(otatest::waitUntil([&] { return recorder->abortsNow() == 1; }));
}

TEST_F(ToolOtaQuery, RefusedManifestsFailTheQuery)
{
    const std::string sha(64, 'b');
    struct Row {
        const char *name;
        std::function<void(Script &)> change;
    };
    const Row rows[] = {
        {"bad signature", [](Script &s) { s.signature = Signature::Bad; }},
        {"other key", [](Script &s) { s.signature = Signature::OtherKey; }},
        {"no signature", [](Script &s) { s.signature = Signature::Missing; }},
        {"another product", [](Script &s) { s.product = "Other"; }},
        {"another arch", [](Script &s) { s.arch = "arm64"; }},
        {"http url", [](Script &s) { s.url = "http://127.0.0.1/packages/ostrel.pkg"; }},
        {"off-host url", [](Script &s) { s.url = "https://localhost/packages/ostrel.pkg"; }},
        {"bad version", [](Script &s) { s.version = "V1.x"; }},
        {"size 0", [](Script &s) { s.size = 0; }},
        {"manifest 404", [](Script &s) { s.manifestStatus = 404; }},
        {"manifest 500", [](Script &s) { s.manifestStatus = 500; }},
        {"manifest off-host redirect", [](Script &s) { s.manifestOffHostRedirect = true; }},
        {"not JSON", [](Script &s) { s.rawManifest = "not json"; }},
        {"above 64 KiB", [](Script &s) { s.rawManifest = std::string(64 * 1024 + 1, ' '); }},
    };
    for (const Row &row : rows) {
        Script script;
        row.change(script);
        fake->setScript(script);
        fake->clearRecords();
        EXPECT_EQ(queryOnce(), QString()) << row.name;
        // And nothing is downloaded on it.
        const int aborts = recorder->abortsNow();
        invoke("startUpgrade");
        EXPECT_TRUE(otatest::waitUntil([&] { return recorder->abortsNow() == aborts + 1; })) << row.name;
        EXPECT_TRUE(fake->requests("ostrel.pkg").empty()) << row.name;
    }
    // The off-host redirect was never followed.
    for (const auto &rec : fake->requests()) {
        EXPECT_EQ(rec.headers.at("host").rfind("localhost", 0), std::string::npos) << rec.target;
    }
    EXPECT_TRUE(recorder->progressNow().empty());
}

TEST_F(ToolOtaQuery, RefusedServiceSettingsFailTheQuery)
{
    // A server whose certificate the trusted test CA did not sign.
    fake_update::FakeUpdate::Config cfg;
    cfg.privateKey = keys.privateKey;
    fake_update::FakeUpdate stranger(cfg);
    ASSERT_TRUE(stranger.start());
    configure(stranger.baseUrl());
    EXPECT_EQ(queryOnce(), QString());
    EXPECT_TRUE(stranger.requests().empty());

    const std::string plain = "http://127.0.0.1:" + std::to_string(fake->port());
    configure(plain);
    EXPECT_EQ(queryOnce(), QString());

    configure(fake->baseUrl(), false);
    EXPECT_EQ(queryOnce(), QString());
    EXPECT_TRUE(fake->requests().empty());

    // And back to a working service, with a trailing slash.
    configure(fake->baseUrl() + "/");
    EXPECT_EQ(queryOnce(), QStringLiteral("V1.2.3.5"));
}

TEST_F(ToolOtaQuery, TimedCheckUntilStopped)
{
    ota->close();
    ASSERT_TRUE(ota->open(QStringLiteral("Ostrel"), QStringLiteral("x64"), true, 5, 20));
    ASSERT_TRUE(recorder->waitNotices(3));
    for (const auto &notice : recorder->noticesNow()) {
        EXPECT_FALSE(notice.active);
        EXPECT_EQ(notice.version, QStringLiteral("V1.2.3.5"));
    }
    invoke("stopAutoCheck");
    // Each answered query takes far longer than the period; a timer still
    // running would show between them.
    const QString first = queryOnce();
    const size_t afterStop = recorder->noticesNow().size();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(queryOnce(), first);
    }
    const auto notices = recorder->noticesNow();
    ASSERT_EQ(notices.size(), afterStop + 3);
    for (size_t i = afterStop; i < notices.size(); ++i) {
        EXPECT_TRUE(notices[i].active);
    }
    // Started again, it checks again.
    invoke("startAutoCheck");
    ASSERT_TRUE(otatest::waitUntil([&] {
        const auto now = recorder->noticesNow();
        return now.size() > notices.size() && !now.back().active;
    }));
}

}  // namespace
