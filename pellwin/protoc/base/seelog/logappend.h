// Sends lines to the platform's remote log over UDP, trying each configured
// port of the log server in turn, on a task of its own: the caller never
// waits, and a request that no port takes is lost after its logged errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/seelog/LogAppendUser.pb.h"
#include "baselib/common/context.h"
#include "qerpc/service.h"
#include "qerpc/taskgroup.h"

namespace pellwin::seelog {

struct LogAppendConfig {
    std::string host;                // the log server; empty: none configured
    std::vector<int> ports{80, 8008};
    std::string uid;                 // the agent's user id
    std::string password;            // sent as signkey
    int64_t answerTimeoutMs = 3000;  // how long one port's call waits
    qerpc::ServicePtr service;       // registry of the short-lived links, LogAppendUser on it; none: one of its own
};

class LogAppender {
public:
    explicit LogAppender(LogAppendConfig cfg);
    // Cancels the calls still waiting for an answer and waits for them.
    ~LogAppender();
    LogAppender(const LogAppender&) = delete;
    LogAppender& operator=(const LogAppender&) = delete;

    // Fills uid and signkey and sends the request in the background.
    void LogAppend(LogAppendUser::Req req);
    // Waits until every request handed over so far is done with.
    void Wait();

private:
    void send(const LogAppendUser::Req& req) const;

    LogAppendConfig cfg_;
    ContextPtr ctx_;
    qerpc::TaskGroup tasks_;
};

}  // namespace pellwin::seelog
