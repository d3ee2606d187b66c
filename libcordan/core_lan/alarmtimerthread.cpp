#include "core_lan/alarmtimerthread.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

// The thread runs its dispatcher itself rather than QThread::exec, so that
// the request queue is served even in a process without a QCoreApplication
// (where Qt delivers no event at all) and a waiting caller never hangs.
class AlarmTimerThread::Loop : public QThread {
public:
    void startAndWait() {
        start();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ready_; });
    }

    // Serves what is queued, deletes the timers and ends the thread.
    void stopAndWait() {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            stopping_ = true;
            if (dispatcher_) dispatcher_->wakeUp();
            changed_.wait(lock, [this] { return finished_; });
        }
        wait();
    }

    bool onLoopThread() const { return QThread::currentThread() == this; }

    // Runs `work` on the timer thread; once the thread has ended, at once
    // on the caller's (under the lock, so callers still take turns).
    void post(std::function<void()> work) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_) {
            work();
            return;
        }
        queue_.push_back(std::move(work));
        // Under the lock: the dispatcher goes away only after finished_.
        dispatcher_->wakeUp();
    }

    // Like post, and returns once `work` has run.
    void postAndWait(std::function<void()> work) {
        auto done = std::make_shared<bool>(false);
        std::unique_lock<std::mutex> lock(mutex_);
        if (finished_) {
            work();
            return;
        }
        queue_.push_back([this, work = std::move(work), done] {
            work();
            std::lock_guard<std::mutex> doneLock(mutex_);
            *done = true;
            changed_.notify_all();
        });
        dispatcher_->wakeUp();
        changed_.wait(lock, [&] { return *done; });
    }

    // ---- timer-thread state (or the caller's under the lock once ended) ----
    struct Entry {
        QTimer* timer = nullptr;  // null once the thread has ended
        Expiry expiry;
        uint64_t token = 0;
        bool removed = false;  // no expiry runs any more; deleted at the next turn
    };

    void create(int id, Expiry expiry) {
        Entry& entry = entries_[id];
        entry.expiry = std::move(expiry);
        if (!onLoopThread()) return;
        entry.timer = new QTimer;
        entry.timer->setSingleShot(true);
        // A coarse timer may fire 5 % early: half a minute of ten.
        entry.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(entry.timer, &QTimer::timeout, [this, id] { expire(id); });
    }

    Entry* live(int id) {
        auto found = entries_.find(id);
        return found == entries_.end() || found->second.removed ? nullptr : &found->second;
    }

    void purge(const std::vector<int>& ids) {
        for (int id : ids) {
            auto found = entries_.find(id);
            if (found == entries_.end()) continue;
            delete found->second.timer;
            entries_.erase(found);
        }
    }

    std::atomic<int> nextId{1};

protected:
    void run() override {
        QAbstractEventDispatcher* dispatcher = eventDispatcher();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            dispatcher_ = dispatcher;
            ready_ = true;
            changed_.notify_all();
        }
        for (;;) {
            std::deque<std::function<void()>> work;
            bool stopping = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_ && queue_.empty()) {
                    for (auto& entry : entries_) {
                        delete entry.second.timer;
                        entry.second.timer = nullptr;
                    }
                    finished_ = true;
                    dispatcher_ = nullptr;
                    changed_.notify_all();
                    return;
                }
                work.swap(queue_);
                stopping = stopping_;
            }
            for (auto& item : work) item();
            if (!stopping) dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }

private:
    void expire(int id) {
        Entry* entry = live(id);
        if (!entry) return;
        // A copy: the expiry may remove its own timer.
        const Expiry expiry = entry->expiry;
        const uint64_t token = entry->token;
        if (expiry) expiry(token);
    }

    std::unordered_map<int, Entry> entries_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    QAbstractEventDispatcher* dispatcher_ = nullptr;
    bool ready_ = false;
    bool stopping_ = false;
    bool finished_ = false;
};

AlarmTimerThread& AlarmTimerThread::instance() {
    // Never destroyed: devices may outlive the statics at process exit; they
    // then find the thread ended and are served on their own thread.
    static AlarmTimerThread* const self = new AlarmTimerThread;
    static const struct Stopper {
        ~Stopper() { self->loop_->stopAndWait(); }
    } stopper;
    (void)stopper;
    return *self;
}

AlarmTimerThread::AlarmTimerThread() : loop_(new Loop) { loop_->startAndWait(); }

int AlarmTimerThread::add(Expiry expiry) {
    const int id = loop_->nextId.fetch_add(1);
    loop_->post([loop = loop_, id, expiry = std::move(expiry)]() mutable { loop->create(id, std::move(expiry)); });
    return id;
}

void AlarmTimerThread::start(int id, int intervalMs, uint64_t token) {
    loop_->post([loop = loop_, id, intervalMs, token] {
        Loop::Entry* entry = loop->live(id);
        if (!entry || !entry->timer) return;
        entry->token = token;
        entry->timer->start(intervalMs);
    });
}

void AlarmTimerThread::stop(int id) {
    loop_->post([loop = loop_, id] {
        Loop::Entry* entry = loop->live(id);
        if (entry && entry->timer) entry->timer->stop();
    });
}

void AlarmTimerThread::remove(const std::vector<int>& ids) {
    if (ids.empty()) return;
    if (loop_->onLoopThread()) {
        // Inside an expiry: the emitting timer must outlive its signal, so
        // the timers are only silenced now and deleted at the next turn.
        for (int id : ids) {
            if (Loop::Entry* entry = loop_->live(id)) {
                entry->removed = true;
                if (entry->timer) entry->timer->stop();
            }
        }
        loop_->post([loop = loop_, ids] { loop->purge(ids); });
        return;
    }
    loop_->postAndWait([loop = loop_, ids] { loop->purge(ids); });
}
