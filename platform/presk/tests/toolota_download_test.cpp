// ToolOTA's download and installation against the fake update service:
// progress against the signed size, the final report only after the checks,
// the private file, every failure removing it, a stop mid-transfer, and the
// installer started with the file.
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "toolota_testing.h"

namespace {

using fake_update::Delivery;
using fake_update::Script;
using otatest::OtaFixture;

class ToolOtaDownload : public OtaFixture
{
protected:
    // A verified manifest for the script, then the download until its end.
    void queryThenDownload(const Script &script)
    {
        fake->setScript(script);
        ASSERT_EQ(queryOnce(), QString::fromStdString(script.version));
        invoke("startUpgrade");
        flush();
    }

    static mode_t modeOf(const std::string &path)
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
};

TEST_F(ToolOtaDownload, ProgressChecksThenInstall)
{
    const std::string package(3000, 'p');
    fake->setPackage(package);
    for (Delivery delivery : {Delivery::Whole, Delivery::NoLength, Delivery::SameHostRedirect}) {
        SCOPED_TRACE(int(delivery));
        Script script;
        script.delivery = delivery;
        recorder = std::make_unique<otatest::Recorder>(ota);
        queryThenDownload(script);
        const auto progress = recorder->progressNow();
        ASSERT_FALSE(progress.empty());
        double last = 0;
        for (size_t i = 0; i + 1 < progress.size(); ++i) {
            EXPECT_EQ(progress[i].first, 3000.0);
            EXPECT_GT(progress[i].second, last);
            EXPECT_LT(progress[i].second, 3000.0);
            last = progress[i].second;
        }
        EXPECT_EQ(progress.back(), std::make_pair(3000.0, 3000.0));
        EXPECT_EQ(recorder->abortsNow(), 0);
        const QStringList files = filesLeft();
        ASSERT_EQ(files.size(), 1);
        const std::string file = env.updateFolder() + "/" + files.first().toStdString();
        EXPECT_EQ(modeOf(env.updateFolder()), mode_t(0700));
        EXPECT_EQ(modeOf(file), mode_t(0600));
        EXPECT_EQ(QFile(QString::fromStdString(file)).size(), 3000);
    }

    // The installer gets the file's path as its one argument.
    ASSERT_TRUE(installNow());
    QByteArray lines;
    ASSERT_TRUE(otatest::waitUntil([&] {
        lines = otatest::readAll(env.marker());
        return lines.endsWith('\n');
    }));
    EXPECT_EQ(QString::fromUtf8(lines),
              QString::fromStdString(env.updateFolder()) + QLatin1Char('/') + filesLeft().first() + QLatin1Char('\n'));
}

TEST_F(ToolOtaDownload, InstallChecksTheFileAndTheInstaller)
{
    queryThenDownload(Script{});
    ASSERT_EQ(filesLeft().size(), 1);
    // A relative installer path is refused.
    configure(fake->baseUrl(), true, "installer.sh");
    EXPECT_FALSE(installNow());
    // A file changed after its checks is not installed, and removed.
    configure(fake->baseUrl());
    const QString path = QString::fromStdString(env.updateFolder()) + QLatin1Char('/') + filesLeft().first();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write("x");
    }
    EXPECT_FALSE(installNow());
    EXPECT_TRUE(filesLeft().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(env.marker())));
}

TEST_F(ToolOtaDownload, FailuresAbortAndLeaveNoFile)
{
    const std::string package(3000, 'q');
    fake->setPackage(package);
    struct Row {
        const char *name;
        std::function<void(Script &)> change;
    };
    const Row rows[] = {
        {"wrong hash", [](Script &s) { s.sha256 = std::string(64, '0'); }},
        {"truncated", [](Script &s) { s.delivery = Delivery::Truncated; }},
        {"oversized", [](Script &s) { s.delivery = Delivery::Oversized; }},
        {"shorter than signed", [](Script &s) { s.size = 3001; }},
        {"shorter, no length", [](Script &s) {
             s.size = 3001;
             s.delivery = Delivery::NoLength;
         }},
        {"404", [](Script &s) { s.delivery = Delivery::NotFound; }},
        {"500", [](Script &s) { s.delivery = Delivery::ServerError; }},
        {"off-host redirect", [](Script &s) { s.delivery = Delivery::OffHostRedirect; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Script script;
        row.change(script);
        recorder = std::make_unique<otatest::Recorder>(ota);
        queryThenDownload(script);
        EXPECT_EQ(recorder->abortsNow(), 1);
        for (const auto &p : recorder->progressNow()) {
            EXPECT_LT(p.second, p.first);
        }
        EXPECT_TRUE(filesLeft().isEmpty()) << filesLeft().join(QLatin1Char(' ')).toStdString();
    }
    for (const auto &rec : fake->requests()) {
        EXPECT_EQ(rec.headers.at("host").rfind("localhost", 0), std::string::npos) << rec.target;
    }
    EXPECT_FALSE(installNow());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(env.marker())));
}

TEST_F(ToolOtaDownload, StopDuringAThrottledTransfer)
{
    verifiedThrottledPackage();
    invoke("startUpgrade");
    ASSERT_TRUE(otatest::waitUntil([&] { return recorder->progressNow().size() >= 2; }));
    // Direct, from this thread, while the transfer runs.
    ota->stopUpgrade();
    const size_t reported = recorder->progressNow().size();
    flush();
    EXPECT_EQ(recorder->progressNow().size(), reported);
    EXPECT_LT(recorder->progressNow().back().second, 64.0 * 1024);
    EXPECT_EQ(recorder->abortsNow(), 0);
    EXPECT_TRUE(filesLeft().isEmpty());
    // Harmless when nothing runs.
    ota->stopUpgrade();
}

}  // namespace
