#ifndef TOOLOTA_TESTING_H
#define TOOLOTA_TESTING_H

// What the ToolOTA tests share: one core application, the fake update
// service with a fresh key pair, the client's settings pointing at it, and a
// recorder of the updater's signals that the test thread reads safely.

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

#include "fake_update/fake_update.h"
#include "fake_update/update_client_env.h"
#include "presk/toolota.h"
#include "testsupport/wait_qt.h"

namespace otatest {

inline void ensureCoreApp()
{
    static int argc = 1;
    static char name[] = "presk_test";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        static QCoreApplication app(argc, argv);
    }
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3.4"));
}

// Runs the event loop until pred holds; false after a deadline only a hang
// reaches (downloads and checks under the sanitizers take their time).
inline bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 60000)
{
    return ostrel::testsupport::waitUntilPumping(pred, timeoutMs);
}

// The whole file; empty when it cannot be read.
inline QByteArray readAll(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The signals, recorded on the updater's thread (direct connections).
class Recorder
{
public:
    struct Notice {
        QString version;
        bool active;
    };

    explicit Recorder(ToolOTA *ota)
    {
        connections.push_back(QObject::connect(
            ota, &ToolOTA::sig_lastestVersionNotify, ota,
            [this](QString version, bool active) {
                std::lock_guard<std::mutex> lock(mutex);
                notices.push_back({version, active});
            },
            Qt::DirectConnection));
        connections.push_back(QObject::connect(
            ota, &ToolOTA::sig_downloadProgress, ota,
            [this](double total, double now) {
                std::lock_guard<std::mutex> lock(mutex);
                progress.push_back({total, now});
            },
            Qt::DirectConnection));
        connections.push_back(QObject::connect(
            ota, &ToolOTA::sig_abortUpgrade, ota,
            [this] {
                std::lock_guard<std::mutex> lock(mutex);
                ++aborts;
            },
            Qt::DirectConnection));
    }
    ~Recorder()
    {
        for (const auto &c : connections) {
            QObject::disconnect(c);
        }
    }

    std::vector<Notice> noticesNow()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return notices;
    }
    std::vector<std::pair<double, double>> progressNow()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return progress;
    }
    int abortsNow()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return aborts;
    }
    bool waitNotices(size_t count) { return waitUntil([&] { return noticesNow().size() >= count; }); }

private:
    std::mutex mutex;
    std::vector<Notice> notices;
    std::vector<std::pair<double, double>> progress;
    int aborts = 0;
    std::vector<QMetaObject::Connection> connections;
};

// The fake service, the client's settings pointing at it, ToolOTA opened
// without its timer.
class OtaFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApp();
        ASSERT_TRUE(env.ok());
        keys = fake_update::makeKeyPair();
        ASSERT_EQ(keys.publicKey.size(), 32u);
        fake_update::FakeUpdate::Config cfg;
        cfg.privateKey = keys.privateKey;
        fake = std::make_unique<fake_update::FakeUpdate>(cfg);
        ASSERT_TRUE(fake->start());
        configure(fake->baseUrl());
        ota = ToolOTA::Instance();
        ASSERT_TRUE(ota->open(QStringLiteral("Ostrel"), QStringLiteral("x64"), false, 120000, 43200000));
        recorder = std::make_unique<Recorder>(ota);
    }

    void TearDown() override
    {
        recorder.reset();
        if (ota) {
            ota->close();
        }
        fake.reset();
    }

    void configure(const std::string &url, bool withKey = true, const std::string &installer = std::string("-"))
    {
        ASSERT_TRUE(env.configure(url, withKey ? fake_update::toHex(keys.publicKey) : std::string(), fake->caFile(),
                                  installer == "-" ? env.installer() : installer));
    }

    void invoke(const char *name) { ASSERT_TRUE(QMetaObject::invokeMethod(ota, name, Qt::QueuedConnection)); }

    // Waits until every call queued before has run.
    void flush() { QMetaObject::invokeMethod(ota, [] {}, Qt::BlockingQueuedConnection); }

    bool installNow()
    {
        bool ok = false;
        EXPECT_TRUE(QMetaObject::invokeMethod(ota, "install", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, ok)));
        return ok;
    }

    // A 64 KiB package sent slowly (about 3 s), verified by a query: time
    // to act while it is under way.
    void verifiedThrottledPackage()
    {
        fake->setPackage(std::string(64 * 1024, 's'));
        fake_update::Script script;
        script.delivery = fake_update::Delivery::Throttled;
        script.throttleBytes = 256;
        script.throttleMs = 10;
        fake->setScript(script);
        EXPECT_EQ(queryOnce(), QStringLiteral("V1.2.3.5"));
    }

    // The answer to one user's query (timed notices in between are skipped).
    QString queryOnce()
    {
        const size_t before = recorder->noticesNow().size();
        invoke("queryLastestVersion");
        QString version = QStringLiteral("<none>");
        EXPECT_TRUE(waitUntil([&] {
            const auto notices = recorder->noticesNow();
            for (size_t i = before; i < notices.size(); ++i) {
                if (notices[i].active) {
                    version = notices[i].version;
                    return true;
                }
            }
            return false;
        }));
        return version;
    }

    QStringList filesLeft() const
    {
        return QDir(QString::fromStdString(env.updateFolder())).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    fake_update::UpdateClientEnv env;
    fake_update::KeyPair keys;
    std::unique_ptr<fake_update::FakeUpdate> fake;
    ToolOTA *ota = nullptr;
    std::unique_ptr<Recorder> recorder;
};

}  // namespace otatest

#endif  // TOOLOTA_TESTING_H
