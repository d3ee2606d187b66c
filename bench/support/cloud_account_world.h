#pragma once
// A logged-in cloud account for benchmarks: the fake agent and the fake
// cloud (records off) on free ports with the account's devices, the
// deployment settings aimed at both through a user-only settings file, the
// cloud threads started, the account logged in and an agent session bound.
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include <ostrel/settings.h>

#include "core_cloud/qorv/qorvnetsdk.h"
#include "fake_agent.h"
#include "fake_cloud.h"

namespace ostrel::bench {

class CloudAccountWorld {
public:
    CloudAccountWorld() : agent_(agentConfig()), cloud_(cloudConfig()) {}

    // False when a fake, the login or the session fails.
    bool start(const std::vector<fake_cloud::Device>& devices) {
        if (!agent_.start() || !cloud_.start()) return false;
        cloud_.setDevices(devices);
        cloud_.addAccount("bench", "pw", "bench-user");
        QFile file(dir_.filePath("settings.conf"));
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(QString("agent_port = %1\ncloud_default_url = %2\ncloud_port = %3\ncloud_ca_file = %4\n"
                           "cloud_client_id = bench-client-id\ncloud_sign_key = bench-sign-key\n")
                       .arg(agent_.port())
                       .arg(QString::fromStdString(cloud_.baseUrl()))
                       .arg(cloud_.port())
                       .arg(QString::fromStdString(cloud_.caFile()))
                       .toUtf8());
        file.close();
        qputenv("OSTREL_SETTINGS_FILE", file.fileName().toLocal8Bit());
        ostrel::settings::reloadGlobal();

        QorvNetSDK* sdk = QorvNetSDK::Instance();
        sdk->start();
        sdk->setHttpUrl("127.0.0.1");
        sdk->setIotGwUrl("iot.example.test");
        sdk->setGlbsUrl("glbs.example.test");
        return sdk->login("bench", {}, "pw", 86, "en") == 0 && sdk->createSession() == 0 && sdk->openWS() == 0 &&
               sdk->bindSession() == 0;
    }

    void stop() {
        QorvNetSDK::Instance()->closeWS();
        agent_.stop();
        cloud_.stop();
        QorvNetSDK::Instance()->stop();
    }

    fake_cloud::FakeCloud& cloud() { return cloud_; }

private:
    static fake_agent::FakeAgent::Config agentConfig() {
        fake_agent::FakeAgent::Config config;
        config.keepRecords = false;
        return config;
    }
    static fake_cloud::FakeCloud::Config cloudConfig() {
        fake_cloud::FakeCloud::Config config;
        config.clientId = "bench-client-id";
        config.signKey = "bench-sign-key";
        config.keepRecords = false;
        return config;
    }

    fake_agent::FakeAgent agent_;
    fake_cloud::FakeCloud cloud_;
    QTemporaryDir dir_;
};

}  // namespace ostrel::bench
