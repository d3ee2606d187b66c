/*
 * Replaces audio output and input with in-memory devices while a FakeAudioSeam is the current
 * seam. Starting an output hands out a fresh buffer, starting an input a fresh PcmFeed; both stay
 * owned by the seam until it is destroyed, so the raw pointers given out hold until then. A feed
 * reports its first listener back to the seam, which wakes waitForInput().
 */
#include "support/fakeaudioseam.h"

#include <QMetaMethod>

#include <chrono>

namespace meltra_test {

PcmFeed::PcmFeed(std::function<void()> onListened) : onListened_(std::move(onListened)) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void PcmFeed::connectNotify(const QMetaMethod& signal) {
    if (signal != QMetaMethod::fromSignal(&QIODevice::readyRead)) return;
    // The flag is set before the callback, which takes the seam's mutex and notifies. A waiter
    // tests the flag under that mutex, so it either sees true or is already asleep when the
    // wake-up comes.
    listened_.store(true);
    if (onListened_) onListened_();
}

void PcmFeed::feed(const QByteArray& pcm) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.append(pcm);
    }
    // Emitted after the lock is released: a directly connected reader calls bytesAvailable() and
    // readData() from here, and both take mutex_.
    emit readyRead();
}

qint64 PcmFeed::bytesAvailable() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size() + QIODevice::bytesAvailable();
}

qint64 PcmFeed::readData(char* data, qint64 maxSize) {
    std::lock_guard<std::mutex> lock(mutex_);
    const qint64 n = qMin<qint64>(maxSize, pending_.size());
    memcpy(data, pending_.constData(), size_t(n));
    pending_.remove(0, int(n));
    // An empty queue gives 0, which for a sequential device means nothing to read yet; -1 would
    // report the end.
    return n;
}

FakeAudioSeam::FakeAudioSeam() { AudioSeam::setCurrent(this); }

FakeAudioSeam::~FakeAudioSeam() { AudioSeam::setCurrent(nullptr); }

QIODevice* FakeAudioSeam::startOutput(QAudioOutput* output) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second start of the same output gets a new buffer, and bufferOf_ then points to it; the
    // old one stays in outputs_ and still counts in outputCount().
    outputs_.push_back(std::make_unique<QBuffer>());
    outputs_.back()->open(QIODevice::WriteOnly);
    bufferOf_[output] = outputs_.back().get();
    lastOutput_ = output;
    changed_.notify_all();
    return outputs_.back().get();
}

QIODevice* FakeAudioSeam::startInput(QAudioInput*) {
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_.push_back(std::make_unique<PcmFeed>([this] {
        std::lock_guard<std::mutex> relock(mutex_);
        changed_.notify_all();
    }));
    changed_.notify_all();
    return inputs_.back().get();
}

void FakeAudioSeam::setOutputVolume(QAudioOutput* output, qreal linear) {
    std::lock_guard<std::mutex> lock(mutex_);
    volumes_[output] = linear;
}

qreal FakeAudioSeam::outputVolume(QAudioOutput* output) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = volumes_.find(output);
    // An output with no volume set reads as full volume here, while lastOutputVolume() answers -1
    // so that a test can tell the two apart.
    return it == volumes_.end() ? 1.0 : it->second;
}

QAudio::State FakeAudioSeam::outputState(QAudioOutput* output) {
    std::lock_guard<std::mutex> lock(mutex_);
    return bufferOf_.count(output) ? QAudio::IdleState : QAudio::StoppedState;
}

void FakeAudioSeam::setInputVolume(QAudioInput*, qreal) {}

QByteArray FakeAudioSeam::lastOutputBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outputs_.empty() ? QByteArray() : outputs_.back()->data();
}

qreal FakeAudioSeam::lastOutputVolume() const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = volumes_.find(lastOutput_);
    return it == volumes_.end() ? -1 : it->second;
}

int FakeAudioSeam::outputCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(outputs_.size());
}

int FakeAudioSeam::inputCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(inputs_.size());
}

PcmFeed* FakeAudioSeam::waitForInput(int count, int limitMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] {
            return int(inputs_.size()) >= count && inputs_.back()->listened();
        }))
        return nullptr;
    return inputs_.back().get();
}

}  // namespace meltra_test
