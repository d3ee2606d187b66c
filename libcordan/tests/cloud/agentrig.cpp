#include "agentrig.h"

#include <QByteArray>

#include "cloud/cloudtest.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "testsupport/wait.h"

namespace cloudtest {

namespace {

using namespace std::chrono_literals;

// Camera commands the live view sends, each answered with an empty record;
// IoT commands (2780) come back as they went, as the camera applied them.
constexpr uint64_t kAnswered[] = {2610 /* VideoPlay */, 2614 /* AudioPlay */, 2616 /* TalkbackPlay */,
                                  2664 /* PtzCtrl */};
constexpr uint64_t kExecIot = 2780;

// The directory's address, named as "glbs" and "iotgw", and its ports.
constexpr const char* kDirectoryAddr = "127.0.0.2";
constexpr uint16_t kDirectoryPorts[] = {53, 465, 8000};

std::string jsonString(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

std::string& namespaceProblem() {
    static std::string why;
    return why;
}

AgentRig::AgentRig()
    : keyText_(randomHex(12)), token_(randomHex(32)), clientId_(randomHex(8)), clientSecret_(randomHex(16)) {
    if (pellwin::app::testing::AgentProgram().empty()) {
        error_ = "PELLWIN_PROGRAM is not set";
        return;
    }
    const qerpc_peer::Bytes key(keyText_.begin(), keyText_.end());

    fake_cloud::FakeCloud::Config ccfg;
    ccfg.clientId = clientId_;
    ccfg.signKey = clientSecret_;
    cloud_ = std::make_unique<fake_cloud::FakeCloud>(ccfg);
    if (!cloud_->start()) {
        error_ = "fake cloud did not start";
        return;
    }
    cloud_->addAccount(kUserId, kPassHash, kUserId);

    std::string why;
    qerpc_peer::CameraMode::Config camCfg;
    camCfg.key = key;
    camCfg.lifetime = std::chrono::seconds(900);
    camera_ = std::make_unique<qerpc_peer::CameraMode>(camCfg);
    if (!camera_->Start(why)) {
        error_ = "camera: " + why;
        return;
    }
    qerpc_peer::LanAuthScript lan;  // no salt known to the agent before the first link
    camera_->ScriptLanAuth(lan);
    for (uint64_t id : kAnswered) {
        if (!camera_->ScriptJson(id, "{}", why)) {
            error_ = "camera script: " + why;
            return;
        }
    }
    camera_->Script(kExecIot, qerpc_peer::Reply{});

    fake_glbs::FakeGlbs::Config gcfg;
    gcfg.key = key;
    gcfg.clientId = clientId_;
    gcfg.clientSecret = clientSecret_;
    gcfg.lifetime = std::chrono::seconds(900);
    GetConnServersByUser::Conninfo mapped;
    mapped.set_did(kDid);
    mapped.mutable_nat()->set_upnp(1);
    mapped.mutable_nat()->set_upnp_protocol(1);
    mapped.mutable_nat()->set_external_ip("127.0.0.1");
    mapped.mutable_nat()->set_upnp_port(camera_->Port());
    gcfg.conns.push_back(mapped);
    // At an address of its own on the agent's shipped directory ports: only
    // this program's namespace has it.
    gcfg.bindAddr = kDirectoryAddr;
    for (uint16_t port : kDirectoryPorts) {
        gcfg.port = port;
        glbs_.push_back(std::make_unique<fake_glbs::FakeGlbs>(gcfg));
        if (!glbs_.back()->Start(why)) {
            error_ = "directory: " + why;
            return;
        }
    }

    httpPort_ = static_cast<uint16_t>(closedPort());
    logFile_ = dir_.path + "/agent.log";
    const std::string conf = dir_.file("service.json", writeConfig());
    agent_ = std::make_unique<pellwin::app::testing::AgentProcess>(std::vector<std::string>{"-c", conf}, dir_.path,
                                                                  std::map<std::string, std::string>{
                                                                      {"PELLWIN_API_TOKEN", token_}});
    const bool up = ostrel::testsupport::waitUntil(
        [&] { return agentLog().find("微服务进入工作模式") != std::string::npos || agent_->Ended(); }, 120s);
    if (!up || agentLog().find("微服务进入工作模式") == std::string::npos) {
        error_ = "the agent did not start:\n" + agent_->Output() + agentLog();
        return;
    }

    // The client as its supervisor leaves it: the agent's port and token,
    // the cloud identity, and the login records createsession hands on.
    startCloud();
    setSettings({{"agent_port", std::to_string(httpPort_)},
                 {"cloud_client_id", clientId_},
                 {"cloud_sign_key", clientSecret_}});
    QorvNetSDK* sdk = QorvNetSDK::Instance();
    sdk->setAgentToken(QByteArray::fromStdString(token_));
    storeSessionInputs(QString::fromLatin1(kUserId));
    sdk->setGlbsUrl(QString::fromLatin1(kDirectoryAddr));
    sdk->setIotGwUrl(QString::fromLatin1(kDirectoryAddr));
}

AgentRig::~AgentRig() {
    if (agent_) agent_->Kill();
    for (auto& g : glbs_) g->Stop();
    if (camera_) camera_->Stop();
    if (cloud_) cloud_->stop();
}

std::string AgentRig::writeConfig() {
    const std::string d = dir_.path;
    auto port = [] { return std::to_string(closedPort()); };
    const std::string priv =
        R"({"http": {"app_name": "pellwin", "runmode": "prod", "copyrequestbody": true},)"
        R"( "rtmp_port": )" + port() + R"(, "flvhttp_port": )" + port() + R"(, "flvhttps_port": )" + port() +
        R"(, "mjpeghttps_port": )" + port() + R"(, "qerpc_default_key": )" + jsonString(keyText_) +
        R"(, "glbs_ports": [)" + std::to_string(kDirectoryPorts[0]) + ", " + std::to_string(kDirectoryPorts[1]) + ", " +
        std::to_string(kDirectoryPorts[2]) + R"(], "upnp_igd_url": "http://127.0.0.1:)" + port() +
        R"(/igd.xml", "discovery_ap_addrs": [], "env_files": [],)"
        R"( "ws_video": true, "ws_audio": true, "factory": {"enable": false},)"
        R"( "api_addr": )" + jsonString(cloud_->baseUrl()) + R"(, "ca_file": )" + jsonString(cloud_->caFile()) +
        R"(, "cloud_clean_dir": ")" + d + R"(/clean", "cloud_down_path": ")" + d + R"(/down",)"
        R"( "record_dir": ")" + d + R"(/record", "dump_dir": ")" + d + R"(/dump",)"
        R"( "cloud_config": {"cache_dir": ")" + d + R"(/cache", "connection_timeoutsec": 8, "readwrite_timeoutsec": 60}})";
    return R"({"public": {}, "listen": [{"uri": "http://127.0.0.1:)" + std::to_string(httpPort_) +
           R"("}], "log": {"file": )" + jsonString(logFile_) + R"(, "level": -1}, "private_config": )" + priv + "}";
}

int AgentRig::createSession() {
    // The agent's first account check (TLS to the account service, under
    // the sanitizers) can outlast the client's 5 s on a loaded machine.
    int rc = -100;
    for (int attempt = 0; attempt < 3 && rc == -100; ++attempt) rc = QorvNetSDK::Instance()->createSession();
    return rc;
}

std::vector<qerpc_peer::Frame> AgentRig::directoryFrames() const {
    std::vector<qerpc_peer::Frame> out;
    for (const auto& g : glbs_)
        for (auto& f : g->Peer().Frames()) out.push_back(f);
    return out;
}

std::string AgentRig::agentLog() const { return pellwin::app::testing::ReadAll(logFile_); }

std::vector<qerpc_peer::CameraFrame> AgentRig::cameraRequests(uint64_t cmdId) const {
    std::vector<qerpc_peer::CameraFrame> out;
    for (auto& f : camera_->Frames())
        if (f.frame.cmdId == cmdId && f.frame.rpcType == pellwin::packets::kRPCRequest &&
            f.frame.kind == pellwin::packets::PacketKind::Cmd)
            out.push_back(f);
    return out;
}

bool AgentRig::waitCameraRequests(uint64_t cmdId, size_t n, std::chrono::milliseconds timeout) const {
    return ostrel::testsupport::waitUntil([&] { return cameraRequests(cmdId).size() >= n; }, timeout);
}

}  // namespace cloudtest
