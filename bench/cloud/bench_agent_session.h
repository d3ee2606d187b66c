#pragma once
// The setting-up the cloud benchmarks share: agent_port aimed at the fake
// agent through a user-only settings file, the cloud threads started and a
// bound agent session.
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <ostrel/settings.h>

#include "core_cloud/qorv/qorvnetsdk.h"
#include "fake_agent.h"

namespace ostrel::bench {

// False when the session cannot be made; `dir` must outlive the run.
inline bool openAgentSession(fake_agent::FakeAgent& agent, QTemporaryDir& dir) {
    const QString path = dir.filePath("settings.conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QString("agent_port = %1\n").arg(agent.port()).toLatin1());
    file.close();
    qputenv("OSTREL_SETTINGS_FILE", path.toLocal8Bit());
    ostrel::settings::reloadGlobal();

    QorvNetSDK* sdk = QorvNetSDK::Instance();
    sdk->start();
    QorvLoginReq req;
    req.md5Pwd = "0123456789abcdef0123456789abcdef";
    req.countryCode = "86";
    sdk->setLoginReq(req);
    QorvLoginRsp rsp;
    rsp.userId = "bench-user";
    sdk->setLoginRsp(rsp);
    sdk->setIotGwUrl("iotgw.example.test");
    sdk->setGlbsUrl("glbs.example.test");
    return sdk->createSession() == 0 && sdk->openWS() == 0 && sdk->bindSession() == 0;
}

}  // namespace ostrel::bench
