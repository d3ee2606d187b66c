#include "qerpc/taskgroup.h"

namespace pellwin::qerpc {

void TaskGroup::Spawn(std::function<void()> fn) {
    std::vector<std::thread> done;
    {
        std::lock_guard<std::mutex> l(st_->mu);
        for (uint64_t id : st_->finished) {
            auto it = st_->running.find(id);
            if (it == st_->running.end()) continue;
            done.push_back(std::move(it->second));
            st_->running.erase(it);
        }
        st_->finished.clear();
        uint64_t id = ++st_->next;
        st_->running.emplace(id, std::thread([st = st_, id, fn = std::move(fn)]() mutable {
                                 fn();
                                 fn = nullptr;  // what it holds goes before the task counts as finished
                                 std::lock_guard<std::mutex> g(st->mu);
                                 st->finished.push_back(id);
                             }));
    }
    for (auto& t : done) t.join();
}

void TaskGroup::JoinAll() {
    for (;;) {
        std::vector<std::thread> all;
        {
            std::lock_guard<std::mutex> l(st_->mu);
            if (st_->running.empty()) return;
            for (auto& [id, t] : st_->running) all.push_back(std::move(t));
            st_->running.clear();
            st_->finished.clear();
        }
        for (auto& t : all) {
            if (t.get_id() == std::this_thread::get_id()) {
                t.detach();
            } else {
                t.join();
            }
        }
    }
}

size_t TaskGroup::Running() const {
    std::lock_guard<std::mutex> l(st_->mu);
    return st_->running.size() - st_->finished.size();
}

}  // namespace pellwin::qerpc
