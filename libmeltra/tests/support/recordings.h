#pragma once
// What the recording tests share: a folder per test, device streams of
// video and G.711 (the sound of one video frame behind each picture), the
// number of AAC frames a writer makes of them, and feeding a device writer
// that applies back-pressure.
#include <QString>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core_base/devicerecords.h"
#include "fake_media/media_source.h"
#include "fake_media/mp4_check.h"
#include "support/framepackets.h"

class PvProtoSaveMp4;

namespace meltra_test {

// A fresh folder, removed with the object.
class RecordFolder {
public:
    RecordFolder();
    QString file(const QString& name) const;
    std::string path(const QString& name) const { return file(name).toStdString(); }

private:
    QTemporaryDir dir_;
};

struct AvStreamSpec {
    fake_media::VideoCodec codec = fake_media::VideoCodec::H264;
    int width = 160;
    int height = 120;
    int frames = 50;
    int gop = 25;
    int audioCodec = kHeaderG711A;  // header codec; 0: no sound
    int audioSamples = 320;         // per sound packet, 8 kHz mono
    int64_t start = 1000;           // ms of the first picture; pictures every 40 ms
};

struct AvStream {
    std::vector<PacketPtr> packets;  // in the order a device delivers them
    std::vector<fake_media::Bytes> video;
    std::vector<fake_media::Bytes> audio;
    int videoPackets = 0;
    int audioPackets = 0;
};

AvStream makeAvStream(const AvStreamSpec& spec);

// The writer parameters that describe the stream.
WyvVideoEncPara videoParaOf(const AvStreamSpec& spec);
WyvAudioEncPara audioParaOf(const AvStreamSpec& spec);

// AAC frames the layer makes of the sound packets, one call per packet.
int aacFramesOf(const std::vector<fake_media::Bytes>& audio, int headerCodec, int rate = 8000, int channels = 1);

// Hands every packet to the running writer, waiting while its queue is full.
void feedAll(PvProtoSaveMp4& writer, const std::vector<PacketPtr>& packets);

// A writer whose loop waits at a gate until it is opened, so its queue fills.
template <class Writer>
class Gated : public Writer {
public:
    ~Gated() override {
        openGate();
        Writer::stop();
    }
    void save() override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return open_; });
        }
        Writer::save();
    }
    void openGate() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// "what" of a report for failure messages.
std::string describe(const fake_media::Mp4Report& report);

}  // namespace meltra_test
