// The agent's start-up: the configuration, the log, the runner with every
// listener and the API on it, and the long-running services after it.
#pragma once

#include <memory>
#include <string>

#include "baselib/common/result.h"
#include "micro/svc/config.h"
#include "qerpc/rpcprof.h"

namespace pellwin::rpcmultiserv {
class MultiServ;
}

namespace pellwin::app {

// What the command line and the build hand to start-up.
struct RunParams {
    std::string clusterServers;  // -ep: when set, no file is read
    std::string region = "cn-shenzhen";
    std::string msName = "useragent";
    std::string version;   // the version text, build date joined
    std::string revision;
};

// Set before Run; read-only afterwards.
void SetRunParams(RunParams p);
const RunParams& Params();

// The RPC profile every RPC server feeds and the health pages read.
std::shared_ptr<qerpc::RpcProf> Prof();

// Starts everything in order and returns once it is started; the error of
// the first fatal step (the configuration, the log level, the runner, the
// live server, the storage client).
Status Run(const std::string& confPath);

// The first step of the stop, while every listener still serves: each
// session's WebSocket gets what is queued for it and the close "going away",
// within a short bound in all.
void Stop();

// What Run made; null or empty before it got there.
const svc::MSConfig& Conf();
rpcmultiserv::MultiServ* Runner();

// Whether a listener URI binds only the loopback range.
bool LoopbackListener(const svc::LisConf& lis);

}  // namespace pellwin::app
