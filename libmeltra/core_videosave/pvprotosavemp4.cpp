/*
 * Queues packets that each start with a WyvFrameHeader and records them as MP4 through one
 * Mp4Output. writeData() puts a packet of its own into the queue, and save() takes one out and
 * passes it to consume(), which checks it, converts it and has it written. init() must succeed
 * before that, since it opens the file and the encoder; close() writes what is still queued and
 * ends both.
 */
#include "core_videosave/pvprotosavemp4.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <cstring>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "core_videobase/sharedpacket.h"
#include "core_videosave/mp4output.h"
#include "meltralog.h"

namespace {

const char* const tag = "(pvprosmp4)";

}  // namespace

PvProtoSaveMp4::PvProtoSaveMp4(QObject* parent)
    : AbstractSaveThread(parent),
      output_(new Mp4Output(tag, Mp4Output::Dialect::DeviceWriter)),
      m_pktQueue(new AVPacketQueue(kQueueCapacity)),
      converted_(av_packet_alloc()),
      gate_(tag) {
    LOG_ASSERT(m_pktQueue);
    setTimebase(AVRational{1, 1000});
}

PvProtoSaveMp4::~PvProtoSaveMp4() {
    // The loop must be gone before the queue and the output it uses.
    stop();
    // Packets queued after close() had emptied the queue are let go here without being written.
    SharedPacket::drain(*m_pktQueue);
    av_packet_free(&converted_);
}

bool PvProtoSaveMp4::isVCodecUsable() const { return Mp4Output::isVCodecUsable(output_->videoPara()); }

bool PvProtoSaveMp4::isACodecUsable() const { return Mp4Output::isACodecUsable(output_->audioPara()); }

// Each kind below WyvMediaKindAudio counts as video; among them toFFmpegAVPacket() takes 0 as the
// key frame.
bool PvProtoSaveMp4::isVideoFrame(const WyvFrameHeader* header) {
    return header != nullptr && header->kind < WyvMediaKindAudio;
}

bool PvProtoSaveMp4::isAudioFrame(const WyvFrameHeader* header) {
    return header != nullptr && header->kind == WyvMediaKindAudio;
}

int PvProtoSaveMp4::createMp4(const char* path) { return output_->createMp4(QString::fromUtf8(path)); }

void PvProtoSaveMp4::closeMp4() { output_->closeMp4(); }

void PvProtoSaveMp4::setPara(WyvVideoEncPara video, WyvAudioEncPara audio, int readTimeout) {
    output_->setPara(video, audio);
    readTimeout_ = readTimeout;
}

void PvProtoSaveMp4::setPara(WyvVideoEncPara video, WyvAudioEncPara audio) { setPara(video, audio, 500); }

void PvProtoSaveMp4::setTimebase(AVRational timebase) { output_->setTimebase(timebase); }

void PvProtoSaveMp4::setJoin(bool enable) { output_->setJoin(enable); }

int PvProtoSaveMp4::queuedPackets() const { return m_pktQueue->size(); }

// The first check only spares the allocation when the queue is full; push() has the last word, as
// the queue may fill up in between. On failure the entry is released here, and on success it
// belongs to the queue.
bool PvProtoSaveMp4::writeData(WyvAVPacket* pkt) {
    if (pkt == nullptr) return false;
    if (m_pktQueue->isFull()) {
        logQueueFull();
        return false;
    }
    AVPacket* entry = wyvav_packet_alloc();
    if (entry == nullptr) return false;
    if (wyvav_packet_ref(entry, pkt) < 0 || m_pktQueue->push(entry) != 0) {
        SharedPacket::release(entry);
        logQueueFull();
        return false;
    }
    return true;
}

// The null entry carries no data and only ends a waiting pop(); save() and close() both skip it.
void PvProtoSaveMp4::notifyPktQueue() { m_pktQueue->push(nullptr); }

bool PvProtoSaveMp4::init() {
    if (fileName.isEmpty()) {
        qCritical();
        return false;
    }
    // Packets left from an earlier recording must not reach the new file, and its stamps must
    // start over, so queue, gate and stamps are cleared before the file is made.
    SharedPacket::drain(*m_pktQueue);
    gate_.reset();
    output_->resetStamps();
    if (output_->createMp4(fileName) != 0) {
        MELTRA_ERROR(tag) << QStringLiteral("%1 --> creat mp4 err").arg(fileName);
        output_->closeMp4();
        return false;
    }
    // A recording without usable sound needs no encoder; with it, a missing encoder ends the
    // attempt and the file just opened is closed again.
    if (isACodecUsable() && !output_->createEncoder()) {
        MELTRA_ERROR(tag) << QStringLiteral("%1 --> creat easy aac null").arg(fileName);
        output_->closeMp4();
        return false;
    }
    return true;
}

bool PvProtoSaveMp4::toFFmpegAVPacket(AVPacket* in, AVPacket* out) {
    if (in == nullptr || out == nullptr || in->data == nullptr || in->size < WyvFrameHeaderSize) {
        MELTRA_WARNING(tag) << QStringLiteral("%1 --> packet's data is null").arg(fileName);
        return false;
    }
    WyvFrameHeader header;
    // Copied out because the packet's bytes need not be aligned for the struct.
    std::memcpy(&header, in->data, sizeof header);
    if (header.length == 0) {
        MELTRA_WARNING(tag) << QStringLiteral("%1 --> packet's data (frame) len 0").arg(fileName);
        return false;
    }
    // The header check has normally refused such a packet already; the
    // borrowed payload must never reach past the packet.
    if (static_cast<int64_t>(header.length) > static_cast<int64_t>(in->size) - WyvFrameHeaderSize) {
        MELTRA_WARNING(tag) << QStringLiteral("%1 --> packet's data (frame) len %2 beyond %3")
                                   .arg(fileName)
                                   .arg(header.length)
                                   .arg(in->size);
        return false;
    }
    // Stays -1 for a kind that is neither video nor sound, and for one whose stream the file does
    // not have; both are refused below.
    int index = -1;
    if (isVideoFrame(&header)) index = output_->videoStreamIndex();
    else if (isAudioFrame(&header)) index = output_->audioStreamIndex();
    if (index < 0 || index >= output_->streamCount() || !output_->hasStream(index)) {
        MELTRA_ERROR(tag) << QStringLiteral("%1 find av stream (%2:%3--%4:%5) err")
                                 .arg(fileName)
                                 .arg(output_->videoStreamIndex())
                                 .arg(output_->audioStreamIndex())
                                 .arg(header.kind)
                                 .arg(header.length);
        return false;
    }
    // Clears flags and stamps left from the packet before, and leaves buf null, so a later unref
    // never frees the borrowed bytes.
    av_packet_unref(out);
    // Borrowed: the queued reference keeps the payload alive until it is written.
    out->data = in->data + WyvFrameHeaderSize;
    out->size = static_cast<int>(header.length);
    out->stream_index = index;
    if (header.kind == 0) out->flags |= AV_PKT_FLAG_KEY;
    // stampOf() moves the gap rules along, so it runs once for each packet and only after all
    // checks: a refused packet leaves no trace in the stamps of the next.
    output_->rescaleInto(out, output_->stampOf(header.timestamp, isVideoFrame(&header)));
    return true;
}

void PvProtoSaveMp4::writeToFile(AVPacket* packet) { output_->writePacket(packet); }

// Takes over the packet and releases it on each path, also when the gate or the conversion refuses
// it.
void PvProtoSaveMp4::consume(AVPacket*& packet) {
    WyvFrameHeader header;
    if (gate_.admit(packet, fileName, header)) {
        if (toFFmpegAVPacket(packet, converted_)) writeToFile(converted_);
        else MELTRA_ERROR(tag) << QStringLiteral("%1 --> to av packet err").arg(fileName);
    }
    // converted_ points into the packet's payload, so it is cleared before the packet goes.
    av_packet_unref(converted_);
    SharedPacket::release(packet);
}

// Handles at most one packet a call. A result of -2 means that nothing came within readTimeout_,
// which is logged as information only.
void PvProtoSaveMp4::save() {
    AVPacket* packet = nullptr;
    const int r = m_pktQueue->pop(packet, readTimeout_);
    if (r == 0) {
        if (packet != nullptr) consume(packet);
    } else if (r == -2) {
        MELTRA_INFO(tag) << QStringLiteral("%1 --> pop mp4 queue timeout").arg(fileName);
    } else {
        MELTRA_WARNING(tag) << QStringLiteral("%1 --> pop mp4 queue err %2").arg(fileName).arg(r);
    }
}

void PvProtoSaveMp4::close() {
    // Whatever is still queued goes into the file; an empty queue ends it.
    for (;;) {
        AVPacket* packet = nullptr;
        // With a wait of 0 the first pop that yields nothing ends the loop.
        if (m_pktQueue->pop(packet, 0) != 0) break;
        if (packet != nullptr) consume(packet);
    }
    // The queue is emptied first because consume() needs both the open file and the encoder.
    output_->closeMp4();
    output_->releaseEncoder();
}

void PvProtoSaveMp4::wakeSave() { notifyPktQueue(); }

void PvProtoSaveMp4::stop() { stopAndWait(); }

void PvProtoSaveMp4::logQueueFull() {
    QString repeats;
    // The line appears only when pass() allows it, with the text it puts into repeats at the end.
    if (queueFullLine_.pass(repeats))
        MELTRA_WARNING(tag) << QStringLiteral("%1 --> save mp4 queue is full").arg(fileName) + repeats;
}
