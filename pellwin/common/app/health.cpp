#include "common/app/health.h"

#include <string>

#include "common/global/global.h"
#include "httpserver/server.h"
#include "micro/rpcmultiserv/multiserv.h"

namespace pellwin::app {

qorvpprof::HealthCheck AgentHealth(const rpcmultiserv::MultiServ& runner) {
    qorvpprof::HealthCheck check;
    auto add = [&check](std::string name, const Status& st) {
        qorvpprof::HealthItem item;
        item.Name = std::move(name);
        if (!st) {
            item.Result = 1;
            item.ErrorMsg = st.error().text();
            if (!check.Err) check.Err = st.error();
            check.Result = 1;
        }
        check.Items.push_back(std::move(item));
    };
    const auto& http = runner.HTTPConfNow();
    if (http.Http || http.Https) {
        const httpserver::Server* server = runner.HTTPServer();
        add("http", server ? server->Health() : Status(Error("httpserver: not started")));
    }
    // The cache answers a look-up at all times; its size tells what it holds.
    add("session_cache: " + std::to_string(global::SessionCache.Len()) + " sessions", Ok());
    return check;
}

}  // namespace pellwin::app
