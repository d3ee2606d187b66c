// The agent's entry: the command line, the version print, start-up and the
// wait for an interrupt.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "baselib/common/misc.h"
#include "cmd/buildvalues.h"
#include "cmd/flags.h"
#include "common/app/run.h"
#include "common/global/startup.h"
#include "logs/qelog.h"
#include "micro/mbase/mbase.h"
#include "uauser/config.h"

using namespace pellwin;

int main(int argc, char** argv) {
    pellwin::common::InstallInterruptHandler();
    const std::string program = argc > 0 ? argv[0] : "pellwin";
    const auto parsed = cmd::ParseFlags(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (parsed.kind == cmd::ParseKind::Help) {
        std::cerr << cmd::Usage(program);
        return 0;
    }
    if (parsed.kind == cmd::ParseKind::Bad) {
        std::cerr << parsed.error << "\n" << cmd::Usage(program);
        return 2;
    }
    const cmd::Flags& flags = parsed.flags;
    if (flags.v) {
        mbase::ShowAppVer(cmd::kVersion, cmd::kBuildDate, cmd::kRevision);
        return 0;
    }

    global::InitPackage();
    app::RunParams params;
    params.clusterServers = flags.ep;
    params.region = flags.region;
    params.msName = flags.ms;
    params.version = cmd::VersionText();
    params.revision = cmd::kRevision;
    app::SetRunParams(params);

    auto log = logs::DefaultLog();
    auto st = app::Run(flags.c);
    if (!st) {
        log->Errorf("app.Run(), error: %s.", st.error());
        // Flushed first, so that the reason for the exit code is on record.
        (void)log->Flush();
        std::cout.flush();
        // Tasks started so far end with the process, unstopped.
        std::_Exit(2);
    }
    uauser::Config::SetDebugConnHBU(false);
    log->Infof("%s, ver: %s-build %s, git: %s; 微服务进入工作模式...", flags.ms, std::string(cmd::kVersion),
               std::string(cmd::kBuildDate), std::string(cmd::kRevision));
    pellwin::common::WaitCtrlC();
    app::Stop();
    (void)log->Flush();
    std::cout.flush();
    std::_Exit(0);
}
