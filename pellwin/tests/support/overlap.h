// Command handlers that hold until the overlap the test expects has come and
// 30 ms more, answer, and record how many run at once per connection and
// overall: what the dispatch-mode tests of every qerpc server measure.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "qerpc/service.h"
#include "testsupport/wait.h"

namespace pellwin::testsupport {

struct Overlap {
    // The overlap a test expects, on each connection and overall: a call is
    // held until its connection, and all calls, reached it (1: none), so a
    // slow machine cannot hide it.
    int wantPerConn = 1, wantOverall = 1;

    std::mutex mu;
    int now = 0, most = 0;
    std::map<std::string, int> nowBy, mostBy;
    std::atomic<int> done{0};
    std::atomic<bool> gaveUp{false};

    qerpc::cmdCallBack callback() {
        return [this](packets::CmdPacket& p, const qerpc::RPCConnPtr& c) -> Status {
            std::string who = c->RemoteAddr();
            {
                std::lock_guard<std::mutex> l(mu);
                most = std::max(most, ++now);
                mostBy[who] = std::max(mostBy[who], ++nowBy[who]);
            }
            // Once one call waited in vain the rest do not: the test fails.
            if (!gaveUp.load() && !ostrel::testsupport::waitUntil([&] {
                    std::lock_guard<std::mutex> l(mu);
                    return mostBy[who] >= wantPerConn && most >= wantOverall;
                }))
                gaveUp = true;
            // A call the mode keeps apart has this long to come in wrongly;
            // nothing more may follow.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            {
                std::lock_guard<std::mutex> l(mu);
                --now;
                --nowBy[who];
            }
            (void)qerpc::WriteResp(*c, p, nullptr);
            done.fetch_add(1);
            return Ok();
        };
    }
    // The most that ran at once on one connection.
    int MostPerConnection() {
        std::lock_guard<std::mutex> l(mu);
        int m = 0;
        for (auto& [who, n] : mostBy) m = std::max(m, n);
        return m;
    }
};

}  // namespace pellwin::testsupport
