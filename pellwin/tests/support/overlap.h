// Command handlers that take 30 ms, answer, and record how many run at once
// per connection and overall: what the dispatch-mode tests of every qerpc
// server measure.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "qerpc/service.h"

namespace pellwin::testsupport {

struct Overlap {
    std::mutex mu;
    int now = 0, most = 0;
    std::map<std::string, int> nowBy, mostBy;
    std::atomic<int> done{0};

    qerpc::cmdCallBack callback() {
        return [this](packets::CmdPacket& p, const qerpc::RPCConnPtr& c) -> Status {
            std::string who = c->RemoteAddr();
            {
                std::lock_guard<std::mutex> l(mu);
                most = std::max(most, ++now);
                mostBy[who] = std::max(mostBy[who], ++nowBy[who]);
            }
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
