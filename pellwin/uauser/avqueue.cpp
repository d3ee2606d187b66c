#include "uauser/avqueue.h"

#include "logs/qelog.h"

namespace pellwin::uauser {

AVSendQueue::AVSendQueue(size_t audioMax, size_t videoMax, SendFunc send, std::string name)
    : audioMax_(audioMax), videoMax_(videoMax), send_(std::move(send)), name_(std::move(name)) {}

AVSendQueue::~AVSendQueue() { Stop(); }

void AVSendQueue::Start() {
    std::lock_guard<std::mutex> l(mu_);
    if (started_ || stopped_) return;
    started_ = true;
    sender_ = std::thread([this] { run(); });
}

void AVSendQueue::Stop() {
    {
        std::lock_guard<std::mutex> l(mu_);
        stopped_ = true;
        audio_.clear();
        video_.clear();
    }
    cv_.notify_all();
    if (sender_.joinable() && sender_.get_id() != std::this_thread::get_id()) sender_.join();
}

bool AVSendQueue::Push(QueuedAV pkt) {
    auto log = logs::DefaultLog();
    std::unique_lock<std::mutex> l(mu_);
    if (stopped_) return false;
    if (pkt.audio) {
        if (audio_.size() >= audioMax_) {
            ++dropped_;
            l.unlock();
            log->Warnf("%s, WriteAVQueue, audio queue full (%d), packet dropped, timestamp: %d.", name_, audioMax_,
                       pkt.timestamp);
            return false;
        }
        audio_.push_back(Item{std::move(pkt), nextOrder_++});
    } else {
        if (videoUntilKey_ && !pkt.keyFrame) {
            ++dropped_;
            l.unlock();
            log->Warnf("%s, WriteAVQueue, waiting for a key frame, video packet dropped, timestamp: %d.", name_,
                       pkt.timestamp);
            return false;
        }
        if (video_.size() >= videoMax_) {
            ++dropped_;
            videoUntilKey_ = true;
            l.unlock();
            log->Warnf("%s, WriteAVQueue, video queue full (%d), dropped until the next key frame, timestamp: %d.",
                       name_, videoMax_, pkt.timestamp);
            return false;
        }
        videoUntilKey_ = false;
        video_.push_back(Item{std::move(pkt), nextOrder_++});
    }
    l.unlock();
    cv_.notify_all();
    return true;
}

uint64_t AVSendQueue::Dropped() const {
    std::lock_guard<std::mutex> l(mu_);
    return dropped_;
}

uint64_t AVSendQueue::Sent() const {
    std::lock_guard<std::mutex> l(mu_);
    return sent_;
}

bool AVSendQueue::paceAudio(std::unique_lock<std::mutex>& l, int64_t timestamp) {
    if (!audioSentBefore_ || timestamp <= lastAudioTs_) return true;
    auto gap = std::chrono::milliseconds(timestamp - lastAudioTs_);
    if (gap > kAudioGapMax) gap = kAudioGapMax;
    const auto due = lastAudioAt_ + gap;
    cv_.wait_until(l, due, [&] { return stopped_; });
    return !stopped_;
}

void AVSendQueue::run() {
    auto log = logs::DefaultLog();
    std::unique_lock<std::mutex> l(mu_);
    for (;;) {
        cv_.wait(l, [&] { return stopped_ || !audio_.empty() || !video_.empty(); });
        if (stopped_) return;
        bool audio = !audio_.empty() && (video_.empty() || audio_.front().order < video_.front().order);
        if (audio && !paceAudio(l, audio_.front().pkt.timestamp)) return;
        // The queue may have been cleared by Stop while pacing; checked above.
        std::deque<Item>& q = audio ? audio_ : video_;
        if (q.empty()) continue;
        Item it = std::move(q.front());
        q.pop_front();
        if (audio) {
            audioSentBefore_ = true;
            lastAudioTs_ = it.pkt.timestamp;
            lastAudioAt_ = std::chrono::steady_clock::now();
        }
        l.unlock();
        Status st;
        try {
            st = send_(it.pkt.frame);
        } catch (const std::exception& e) {
            st = Error(e.what());
        }
        if (!st) log->Warnf("%s, WriteAVQueue, write failed: %s.", name_, st.error());
        l.lock();
        ++sent_;
    }
}

}  // namespace pellwin::uauser
