#pragma once
// Shared pieces of the cloud tests: the Qt application, waiting on state
// while the test thread's events run, a user-only settings file named by
// OSTREL_SETTINGS_FILE, the cloud threads started once per program, a free
// port nobody listens on, and the captured "cordan" log.
#include <QCoreApplication>
#include <QSharedPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <string>

#include <tarvlog/captureappender.h>

#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "fake_agent.h"
#include "fake_cloud.h"

namespace cloudtest {

QCoreApplication& app();

// Runs this thread's events until `pred` holds or `timeoutMs` passed.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 15000);

// Starts HttpHelper and QorvWebSocket (through QorvNetSDK) once; they stop
// when the program ends.
void startCloud();

// A port on 127.0.0.1 that was free a moment ago and has no listener.
int closedPort();

// The settings file of this program: `name = value` lines, mode 0600,
// loaded at once (reloadGlobal). Later calls replace earlier values.
void setSettings(const std::map<std::string, std::string>& values);
// agent_port aimed at `port`.
void useAgentPort(int port);

// A fake agent on a free port that agent_port points at.
struct AgentUnderTest {
    explicit AgentUnderTest(const std::string& token = {});
    fake_agent::FakeAgent agent;
};

// A fake cloud on a free port that the cloud settings point at: the default
// URL, the port of setHttpUrl hosts, the CA file, and a fresh client id and
// signing secret (cloud_client_id, cloud_sign_key) the fake checks.
struct CloudUnderTest {
    CloudUnderTest();
    std::string clientId;
    std::string signKey;
    std::unique_ptr<fake_cloud::FakeCloud> cloud;
};

// Random lower-case hex of `bytes` bytes.
std::string randomHex(int bytes);

// A cloud device whose record names `did`.
QSharedPointer<QorvDeviceImpl> cloudDevice(const QString& did);

// The stored login records and addresses createsession hands the agent.
void storeSessionInputs(const QString& userId);
// createSession, openWS and bindSession in that order; false at the first
// that fails.
bool openAgentSession();

// Every line of the "cordan" category, all levels, while the object lives.
class CloudLog {
public:
    CloudLog() : capture_({QStringLiteral("cordan")}) {}
    CaptureAppender& lines() { return capture_.capture(); }
    int count(const QString& needle) { return capture_->count(needle); }
    int count(const QString& needle, Logger::LogLevel level) { return capture_->count(needle, level); }
    // Messages that begin with `tag`.
    QStringList tagged(const QString& tag);
    // The first message holding any of the texts, or empty.
    QString leaking(const QStringList& secrets);

private:
    ScopedLogCapture capture_;
};

// The body of a recorded request parsed by Qt, for comparing with what the
// client meant to send.
QByteArray toQt(const std::string& s);

}  // namespace cloudtest
