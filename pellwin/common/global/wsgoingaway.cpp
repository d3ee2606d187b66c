#include "common/global/wsgoingaway.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/global/global.h"
#include "common/global/wswriter.h"

namespace pellwin::global {

namespace {

struct Pending {
    std::mutex mu;
    std::condition_variable cv;
    size_t left = 0;
    size_t closed = 0;
};

}  // namespace

size_t CloseSessionWebsockets(uint16_t code, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    // One socket may still be mapped by more than one session.
    std::set<WebsocketConnPtr> conns;
    (void)SessionCache.IterCb([&](const std::string&, const SessionInfoPtr& s) {
        if (!s) return;
        if (auto c = s->WebsocketConn()) conns.insert(std::move(c));
    });
    auto pending = std::make_shared<Pending>();
    std::vector<std::shared_ptr<QueuedWebsocket>> queued;
    for (const auto& c : conns) {
        if (auto q = std::dynamic_pointer_cast<QueuedWebsocket>(c)) queued.push_back(std::move(q));
        else c->Close();
    }
    pending->left = queued.size();
    for (const auto& q : queued)
        q->CloseAfterQueued(code, within, [pending] {
            std::lock_guard<std::mutex> l(pending->mu);
            --pending->left;
            ++pending->closed;
            pending->cv.notify_all();
        });
    std::unique_lock<std::mutex> l(pending->mu);
    pending->cv.wait_until(l, deadline, [&] { return pending->left == 0; });
    return pending->closed;
}

}  // namespace pellwin::global
