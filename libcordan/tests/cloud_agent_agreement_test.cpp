// The client's agent client against the fake agent and against the agent's
// own HTTP framework (a small front end with its filters and one command
// route, pellwin_http_testserver): without a token, with a wrong one and
// with the right one both give the same results and texts, and their
// refusals are the same bytes.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>

#include "cloud/cloudtest.h"
#include "core_cloud/qorv/qorvreply.h"
#include "core_cloud/web/agentendpoint.h"
#include "core_cloud/web/httphelper.h"

namespace {

const char kToken[] = "5f1e0c2b9a7d4e36b8c1f0a2d3e4b5c6a7b8c9d0e1f2a3b4c5d6e7f8a9b0c1d2";
const QByteArray kBody = R"({"session_id":"no-such-session"})";

// What one peer answered for one token.
struct Outcome {
    int rc = 0;        // the client's code: 0 with a reply, -99 for a refusal
    int result = 0;    // "result" of the reply
    QString errorMsg;  // "errorMsg" of the reply
    QByteArray refusal;  // the refusal's body as sent, for a refused request
};

// The whole answer to one POST on a connection of its own.
QByteArray rawBody(int port, const QByteArray& token) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!s.waitForConnected(5000)) return {};
    QByteArray req = "POST /v3/useragent/destroyedsession HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                     "Content-Type: application/json\r\n";
    if (!token.isEmpty()) req += "X-Pellwin-Token: " + token + "\r\n";
    req += "Content-Length: " + QByteArray::number(kBody.size()) + "\r\n\r\n" + kBody;
    s.write(req);
    QByteArray all;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000)) all += s.readAll();
    all += s.readAll();
    const int split = all.indexOf("\r\n\r\n");
    return split < 0 ? QByteArray() : all.mid(split + 4);
}

Outcome ask(int port, const QByteArray& token) {
    cloudtest::useAgentPort(port);
    HttpHelper::Instance()->setAgentToken(token);
    Outcome o;
    QByteArray reply;
    o.rc = HttpHelper::Instance()->requestPost(AgentEndpoint::commandUrl(QStringLiteral("destroyedsession")), kBody,
                                               &reply, 5000);
    const QVariantMap map = QorvReply::parseObject(reply);
    o.result = QorvReply::resultOf(map);
    o.errorMsg = map.value(QStringLiteral("errorMsg")).toString();
    if (o.rc != 0) o.refusal = rawBody(port, token);
    HttpHelper::Instance()->setAgentToken({});
    return o;
}

// The framework's front end as a child process.
class TestServer {
public:
    explicit TestServer(const QString& token) {
        portFile_ = dir_.filePath(QStringLiteral("port"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELLWIN_API_TOKEN"), token);
        proc_.setProcessEnvironment(env);
        proc_.setProcessChannelMode(QProcess::ForwardedChannels);
        proc_.start(QString::fromLocal8Bit(qgetenv("PELLWIN_HTTP_TESTSERVER")), {portFile_});
    }
    ~TestServer() {
        proc_.terminate();
        if (!proc_.waitForFinished(10000)) proc_.kill();
        proc_.waitForFinished(5000);
    }
    int port() {
        cloudtest::waitUntil([&] { return QFile::exists(portFile_) || proc_.state() == QProcess::NotRunning; });
        std::ifstream in(portFile_.toStdString());
        int p = 0;
        in >> p;
        return p;
    }

private:
    QTemporaryDir dir_;
    QString portFile_;
    QProcess proc_;
};

TEST(AgentAgreement, TheFakeAndTheFrameworkAnswerAlike) {
    ASSERT_FALSE(qgetenv("PELLWIN_HTTP_TESTSERVER").isEmpty()) << "the test server program is handed in by the build";
    cloudtest::startCloud();
    cloudtest::AgentUnderTest fake(kToken);
    const int fakePort = fake.agent.port();
    TestServer framework(QString::fromLatin1(kToken));
    const int frameworkPort = framework.port();
    ASSERT_GT(frameworkPort, 0);

    struct Case {
        const char* name;
        QByteArray token;
        bool refused;
    } cases[] = {{"no token", {}, true},
                 {"a wrong token", QByteArray(kToken).replace(0, 1, "0"), true},
                 {"the right token", kToken, false}};
    for (const auto& c : cases) {
        const Outcome a = ask(fakePort, c.token);
        const Outcome b = ask(frameworkPort, c.token);
        EXPECT_EQ(a.rc, b.rc) << c.name;
        EXPECT_EQ(a.result, b.result) << c.name;
        EXPECT_EQ(a.errorMsg, b.errorMsg) << c.name;
        if (c.refused) {
            EXPECT_EQ(a.rc, -99) << c.name << ": a refusal is an HTTP error to the client";
            EXPECT_EQ(a.refusal, QByteArray(R"({"body":"","errorMsg":"token check failed","reqid":"","result":201})"))
                << c.name;
            EXPECT_EQ(a.refusal, b.refusal) << c.name;
        } else {
            EXPECT_EQ(a.rc, 0);
            EXPECT_EQ(a.result, 120);
            EXPECT_EQ(a.errorMsg, QStringLiteral("SessionId: no-such-session, 不存在"));
        }
    }
}

}  // namespace
