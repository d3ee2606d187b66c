#include "cloudtest.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <ostrel/settings.h>

#include "core_cloud/qorv/qorvnetsdk.h"
#include "testsupport/wait_qt.h"

namespace cloudtest {

namespace {

std::map<std::string, std::string>& settingsValues() {
    static std::map<std::string, std::string> values;
    return values;
}

QTemporaryDir& settingsDir() {
    static QTemporaryDir dir;
    return dir;
}

bool g_started = false;

// Stops the cloud threads before the program ends.
class CloudEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (g_started) QorvNetSDK::Instance()->stop();
    }
};
const auto* g_environment = ::testing::AddGlobalTestEnvironment(new CloudEnvironment);

}  // namespace

QCoreApplication& app() {
    // A program of widgets has its own application already.
    if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
    static int argc = 1;
    static char name[] = "cordan_cloud_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
    app();
    return ostrel::testsupport::waitUntilPumping(pred, timeoutMs);
}

void startCloud() {
    app();
    if (g_started) return;
    QorvNetSDK::Instance()->start();
    g_started = true;
}

int closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();  // closed again when the server goes
}

void setSettings(const std::map<std::string, std::string>& values) {
    for (const auto& [k, v] : values) settingsValues()[k] = v;
    const QString path = settingsDir().filePath(QStringLiteral("ostrel-settings.conf"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const auto& [k, v] : settingsValues()) file.write((k + " = " + v + "\n").c_str());
    file.close();
    qputenv("OSTREL_SETTINGS_FILE", path.toLocal8Bit());
    ostrel::settings::reloadGlobal();
}

void useAgentPort(int port) { setSettings({{"agent_port", std::to_string(port)}}); }

AgentUnderTest::AgentUnderTest(const std::string& token) : agent(fake_agent::FakeAgent::Config{"127.0.0.1", 0, token}) {
    if (!agent.start()) ADD_FAILURE() << "fake agent did not start";
    useAgentPort(agent.port());
}

std::string randomHex(int bytes) {
    QByteArray raw(bytes, 0);
    for (auto& b : raw) b = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return raw.toHex().toStdString();
}

CloudUnderTest::CloudUnderTest() : clientId(randomHex(16)), signKey(randomHex(16)) {
    fake_cloud::FakeCloud::Config cfg;
    cfg.clientId = clientId;
    cfg.signKey = signKey;
    cloud = std::make_unique<fake_cloud::FakeCloud>(cfg);
    if (!cloud->start()) ADD_FAILURE() << "fake cloud did not start";
    setSettings({{"cloud_default_url", cloud->baseUrl()},
                 {"cloud_port", std::to_string(cloud->port())},
                 {"cloud_ca_file", cloud->caFile()},
                 {"cloud_client_id", clientId},
                 {"cloud_sign_key", signKey}});
}

QSharedPointer<QorvDeviceImpl> cloudDevice(const QString& did) {
    auto device = QSharedPointer<QorvDeviceImpl>::create(1, 1);
    QorvDeviceParam p;
    p.did = did;
    device->setParam(p);
    return device;
}

void storeSessionInputs(const QString& userId) {
    QorvNetSDK* sdk = QorvNetSDK::Instance();
    QorvLoginReq req;
    req.md5Pwd = QStringLiteral("0123456789abcdef0123456789abcdef");
    req.countryCode = QStringLiteral("86");
    sdk->setLoginReq(req);
    QorvLoginRsp rsp;
    rsp.userId = userId;
    sdk->setLoginRsp(rsp);
    sdk->setIotGwUrl(QStringLiteral("iotgw.example.test"));
    sdk->setGlbsUrl(QStringLiteral("glbs.example.test"));
}

bool openAgentSession() {
    QorvNetSDK* sdk = QorvNetSDK::Instance();
    return sdk->createSession() == 0 && sdk->openWS() == 0 && sdk->bindSession() == 0;
}

QStringList CloudLog::tagged(const QString& tag) {
    QStringList out;
    for (const QString& m : capture_->messages())
        if (m.startsWith(tag)) out << m;
    return out;
}

QString CloudLog::leaking(const QStringList& secrets) {
    for (const QString& m : capture_->messages())
        for (const QString& s : secrets)
            if (!s.isEmpty() && m.contains(s)) return m;
    return {};
}

QByteArray toQt(const std::string& s) { return QByteArray(s.data(), static_cast<int>(s.size())); }

}  // namespace cloudtest
