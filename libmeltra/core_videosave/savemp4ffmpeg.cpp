/*
 * Turns input packets or frame records into stamped packets and passes them to a writer thread
 * through a bounded list. Producers call writeData, which picks the output stream, sets the stamps
 * and ends in writePacket; the writer's side is init, save (at most one packet a call) and close.
 * The list has its own mutex, and writePacket releases the semaphore once for each packet it
 * queues, so save can sleep while nothing waits. A queued packet belongs to the list, and whoever
 * takes it out must release it. Until the output has a matching stream, writeData logs an error
 * and drops its input.
 */
#include "core_videosave/savemp4ffmpeg.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <cstring>
#include <utility>

#include "core_base/countingsemaphore.h"
#include "core_videobase/sharedpacket.h"
#include "core_videosave/mp4output.h"
#include "meltralog.h"

namespace {

const char* const tag = "(svmp4ff)";

}  // namespace

SaveMp4FFmpeg::SaveMp4FFmpeg(QObject* parent)
    : AbstractSaveThread(parent),
      output_(new Mp4Output(tag, Mp4Output::Dialect::FFmpegWriter)),
      lastPts_(AV_NOPTS_VALUE),
      gate_(tag) {}

SaveMp4FFmpeg::~SaveMp4FFmpeg() {
    // The writer is stopped before the list is cleared, so packets that arrived after its last
    // drain are still freed here.
    stop();
    clearQueue();
}

bool SaveMp4FFmpeg::isVCodecUsable() const { return Mp4Output::isVCodecUsable(output_->videoPara()); }

bool SaveMp4FFmpeg::isACodecUsable() const { return Mp4Output::isACodecUsable(output_->audioPara()); }

int SaveMp4FFmpeg::createMp4(const char* path) { return output_->createMp4(QString::fromUtf8(path)); }

void SaveMp4FFmpeg::closeMp4() { output_->closeMp4(); }

void SaveMp4FFmpeg::setPara(WyvVideoEncPara video, WyvAudioEncPara audio, int readTimeout) {
    output_->setPara(video, audio);
    readTimeout_ = readTimeout;
}

void SaveMp4FFmpeg::setPara(WyvVideoEncPara video, WyvAudioEncPara audio) { setPara(video, audio, 500); }

void SaveMp4FFmpeg::setTimebase(AVRational timebase) { output_->setTimebase(timebase); }

void SaveMp4FFmpeg::setJoin(bool enable) { output_->setJoin(enable); }

// The size test and the push share one lock, so the list cannot pass kQueueCapacity even with
// several producers: at 99 entries one more fits, at 100 the call is refused. Ownership moves to
// the list only on true; after false the caller still has to free the packet.
bool SaveMp4FFmpeg::enqueue(AVPacket* pkt) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (static_cast<int>(queue_.size()) >= kQueueCapacity) {
        logQueueFull();
        return false;
    }
    queue_.push_back(pkt);
    return true;
}

// Hands the oldest packet and its ownership to the caller, or returns null at once when the list
// is empty; waiting is left to save().
AVPacket* SaveMp4FFmpeg::dequeue() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (queue_.empty()) return nullptr;
    AVPacket* pkt = queue_.front();
    queue_.pop_front();
    return pkt;
}

bool SaveMp4FFmpeg::isQueueEmpty() const {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return queue_.empty();
}

bool SaveMp4FFmpeg::isQueueFull() const {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return static_cast<int>(queue_.size()) >= kQueueCapacity;
}

int SaveMp4FFmpeg::queuedPackets() const {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return static_cast<int>(queue_.size());
}

void SaveMp4FFmpeg::clearQueue() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    for (AVPacket*& pkt : queue_) SharedPacket::release(pkt);
    queue_.clear();
}

void SaveMp4FFmpeg::writePacket(AVPacket* pkt) {
    if (pkt == nullptr) return;
    // This test is only an early way out. The lock is dropped before enqueue() takes it again, so
    // another producer may fill the last place in between, and enqueue() tests once more. Both
    // refusals free the packet, so the caller must not touch it after this call.
    if (isQueueFull()) {
        logQueueFull();
        SharedPacket::release(pkt);
        return;
    }
    if (!enqueue(pkt)) {
        MELTRA_WARNING(tag) << QStringLiteral("%1 --> enqueue fail").arg(fileName);
        SharedPacket::release(pkt);
        return;
    }
    // Signalled after the push, so a woken save() finds the packet in the list. Before init() and
    // after close() there is no semaphore and the packet just stays queued.
    if (const auto s = semaphore()) s->release();
}

// Copies the frame bytes into a new packet, so the record may be reused as soon as this returns.
// The stamp comes from the record's own timestamp; lastPts_ plays no part on this path.
void SaveMp4FFmpeg::writeData(WyvFrameHeader* frame) {
    if (frame == nullptr) return;
    // The record carries its own length; the header check looks at the rest.
    WyvFrameHeader header;
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame);
    // The total size is added up in 64 bits, so a large length cannot wrap the sum. From here on
    // the code uses the header that the check filled in.
    if (!gate_.admit(bytes, WyvFrameHeaderSize + static_cast<int64_t>(frame->length), fileName, header)) return;
    const bool video = header.kind < WyvMediaKindAudio;
    const int index = video ? output_->videoStreamIndex() : output_->audioStreamIndex();
    if (index < 0 || !output_->hasStream(index)) {
        MELTRA_ERROR(tag) << QStringLiteral("find av stream (%1:%2--%3:%4) err")
                                 .arg(output_->videoStreamIndex())
                                 .arg(output_->audioStreamIndex())
                                 .arg(header.kind)
                                 .arg(header.length);
        return;
    }
    AVPacket* pkt = av_packet_alloc();
    if (pkt == nullptr) {
        MELTRA_ERROR(tag) << QStringLiteral("allock pkg err");
        return;
    }
    if (av_new_packet(pkt, static_cast<int>(header.length)) < 0) {
        SharedPacket::release(pkt);
        qCritical();
        return;
    }
    std::memcpy(pkt->data, bytes + WyvFrameHeaderSize, header.length);
    pkt->stream_index = index;
    // Kind 0 is the key frame; other video kinds and sound go in without the flag.
    if (header.kind == 0) pkt->flags |= AV_PKT_FLAG_KEY;
    output_->rescaleInto(pkt, output_->stampOf(header.timestamp, video));
    writePacket(pkt);
}

void SaveMp4FFmpeg::writeData(AVPacket* pkt, bool video) {
    if (pkt == nullptr) return;
    const int index = video ? output_->videoStreamIndex() : output_->audioStreamIndex();
    if (index < 0 || !output_->hasStream(index)) {
        MELTRA_ERROR(tag) << QStringLiteral("find av stream (%1:%2--%3:%4) err")
                                 .arg(output_->videoStreamIndex())
                                 .arg(output_->audioStreamIndex())
                                 .arg(pkt->stream_index)
                                 .arg(pkt->size);
        return;
    }
    // A packet without a stamp takes the last known one.
    if (video && pkt->pts != AV_NOPTS_VALUE) lastPts_ = pkt->pts;
    // The clone has its own fields and shares the payload, so the new stream index and stamps
    // below leave the caller's packet as it was.
    AVPacket* clone = av_packet_clone(pkt);
    if (clone == nullptr) {
        MELTRA_WARNING(tag) << QStringLiteral("%1 --> clone pkt err").arg(fileName);
        return;
    }
    clone->stream_index = index;
    // Sound before the first video stamp sits at the start of the file.
    const int64_t pts = lastPts_ == AV_NOPTS_VALUE ? 0 : output_->stampFromFirst(lastPts_);
    // The packet's own stamp is not used for sound: after a video packet with pts 9000, sound is
    // stamped from 9000 until the next stamped video packet arrives.
    output_->rescaleInto(clone, pts);
    writePacket(clone);
}

bool SaveMp4FFmpeg::init() {
    if (fileName.isEmpty()) {
        qCritical();
        return false;
    }
    // Packets left from an earlier run are freed before the new semaphore starts at 0, so that its
    // count and the emptied list begin in step.
    clearQueue();
    setSemaphore(std::make_shared<CountingSemaphore>(0, kSemaphoreMaximum));
    if (!semaphore()) {
        MELTRA_ERROR(tag) << QStringLiteral("%1 --> creat sem null").arg(fileName);
        return false;
    }
    gate_.reset();
    output_->resetStamps();
    lastPts_ = AV_NOPTS_VALUE;
    // Each failure from here on closes the output and drops the semaphore, so later writeData
    // calls have nothing to signal.
    if (output_->createMp4(fileName) != 0) {
        MELTRA_ERROR(tag) << QStringLiteral("%1 --> creat mp4 err").arg(fileName);
        output_->closeMp4();
        setSemaphore(nullptr);
        return false;
    }
    if (isACodecUsable() && !output_->createEncoder()) {
        MELTRA_ERROR(tag) << QStringLiteral("%1 --> creat easy aac null").arg(fileName);
        output_->closeMp4();
        setSemaphore(nullptr);
        return false;
    }
    return true;
}

// Handles at most one packet a call. The list is looked at even after a time-out or a bare
// wakeSave(); finding it empty is normal and simply ends the call.
void SaveMp4FFmpeg::save() {
    if (const auto s = semaphore()) {
        const CountingSemaphore::WaitResult r = s->acquire(readTimeout_);
        if (r == CountingSemaphore::TimedOut)
            MELTRA_INFO(tag) << QStringLiteral("%1 --> wait data timeout").arg(fileName);
        else if (r != CountingSemaphore::Acquired)
            MELTRA_WARNING(tag) << QStringLiteral("%1 --> wait sem err %2").arg(fileName).arg(int(r));
    }
    AVPacket* pkt = dequeue();
    if (pkt == nullptr) return;
    output_->writePacket(pkt);
    SharedPacket::release(pkt);
}

// Writes what is still queued before the file is closed, so packets accepted before the stop are
// not lost. The second clearing frees packets that producers added after the drain, when there is
// no longer a file to take them.
void SaveMp4FFmpeg::close() {
    while (AVPacket* pkt = dequeue()) {
        output_->writePacket(pkt);
        SharedPacket::release(pkt);
    }
    output_->closeMp4();
    output_->releaseEncoder();
    clearQueue();
    if (const auto s = semaphore()) s->close();
    setSemaphore(nullptr);
}

void SaveMp4FFmpeg::wakeSave() {
    if (const auto s = semaphore()) s->release();
}

std::shared_ptr<CountingSemaphore> SaveMp4FFmpeg::semaphore() const {
    std::lock_guard<std::mutex> lock(semaphoreMutex_);
    return semaphore_;
}

void SaveMp4FFmpeg::setSemaphore(std::shared_ptr<CountingSemaphore> semaphore) {
    std::lock_guard<std::mutex> lock(semaphoreMutex_);
    semaphore_ = std::move(semaphore);
}

void SaveMp4FFmpeg::stop() { stopAndWait(); }

void SaveMp4FFmpeg::logQueueFull() {
    QString repeats;
    if (queueFullLine_.pass(repeats)) MELTRA_WARNING(tag) << QStringLiteral("%1 --> queue is full").arg(fileName) + repeats;
}
