#pragma once
// FakeAudioSeam: stands buffers in for the sound card. Each started output
// writes into a QBuffer of its own and keeps the volumes set on it; each
// started input reads from a PcmFeed the test fills from any thread.
// Installed for its lifetime.
#include <QAudio>
#include <QBuffer>
#include <QByteArray>
#include <QIODevice>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core_audio/audioseam.h"

namespace meltra_test {

// A sequential capture device: feed() appends PCM and signals readyRead.
// It counts as listened to once a reader connected to readyRead, so a test
// never signals before the player listens.
class PcmFeed : public QIODevice {
    Q_OBJECT
public:
    explicit PcmFeed(std::function<void()> onListened);
    void feed(const QByteArray& pcm);
    bool listened() const { return listened_.load(); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    void connectNotify(const QMetaMethod& signal) override;
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    mutable std::mutex mutex_;
    QByteArray pending_;
    std::atomic<bool> listened_{false};
    std::function<void()> onListened_;
};

class FakeAudioSeam : public AudioSeam {
public:
    FakeAudioSeam();
    ~FakeAudioSeam() override;

    QIODevice* startOutput(QAudioOutput* output) override;
    QIODevice* startInput(QAudioInput* input) override;
    void setOutputVolume(QAudioOutput* output, qreal linear) override;
    qreal outputVolume(QAudioOutput* output) override;
    QAudio::State outputState(QAudioOutput* output) override;
    void setInputVolume(QAudioInput* input, qreal linear) override;

    // Bytes written to the latest output; empty before any.
    QByteArray lastOutputBytes() const;
    // Linear volume last set on the latest output; -1 before any.
    qreal lastOutputVolume() const;
    int outputCount() const;
    int inputCount() const;
    // The latest input's feed once `count` inputs were started and the
    // latest is listened to (null after `limitMs`).
    PcmFeed* waitForInput(int count, int limitMs = 30000) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::unique_ptr<QBuffer>> outputs_;
    std::map<QAudioOutput*, qreal> volumes_;
    std::map<QAudioOutput*, QBuffer*> bufferOf_;
    QAudioOutput* lastOutput_ = nullptr;
    std::vector<std::unique_ptr<PcmFeed>> inputs_;
};

}  // namespace meltra_test
