/*
 * Copies a recording packet by packet on its own thread: readFrame delivers a packet,
 * handleSaveMP4 stores it, and the loop ends on a stop, a failed read, a failed save or a header
 * with payload length 0. The owner and the run share stopFlag_, running_ and one condition
 * variable, which serves both the wait for room in the writer and the wait for the end of the run.
 * A stop has to raise the flag before it joins.
 */
#include "core_videobase/abstractvideodlthread.h"

#include <chrono>
#include <cstring>

extern "C" {
#include <libavcodec/packet.h>
}

#include "core_base/wyvavpacket.h"
#include "core_base/wyvframeheader.h"
#include "helper/quihelper.h"
#include "meltralog.h"

namespace {

const char* const tag = "(atvdlthr)";

// How long one offer to a full writer waits before it is made again.
constexpr auto kOfferStep = std::chrono::milliseconds(2);

// The end of a recording: a whole header whose payload length is 0.
bool isEndPacket(const AVPacket* pkt) {
    // A packet shorter than a header is not an end mark. The header is copied out because the
    // packet's bytes need not be aligned for the struct.
    if (pkt->data == nullptr || pkt->size < WyvFrameHeaderSize) return false;
    WyvFrameHeader header;
    std::memcpy(&header, pkt->data, sizeof header);
    return header.length == 0;
}

}  // namespace

AbstractVideoDLThread::AbstractVideoDLThread(const DownloadWriterFactory& makeWriter, QObject* parent)
    : QThread(parent) {
    setWriter(makeWriter());
}

// The qualified name states what a destructor does anyway: an override of stopDL is no longer
// reached here. A derived class has to end the run in its own destructor, since the loop calls its
// pure virtual operations.
AbstractVideoDLThread::~AbstractVideoDLThread() { AbstractVideoDLThread::stopDL(); }

void AbstractVideoDLThread::setWriter(const QSharedPointer<DownloadWriter>& value) {
    writer = value;
    writer->setJoin(true);
}

void AbstractVideoDLThread::setDateTime(const QDateTime& start, const QDateTime& end) {
    startTime = start;
    endTime = end;
}

void AbstractVideoDLThread::setSavePath(const QString& path) { savePath = path; }

void AbstractVideoDLThread::setSaveInterval(int seconds) { saveInterval = seconds; }

void AbstractVideoDLThread::setSaveAudio(bool value) { saveAudio = value; }

void AbstractVideoDLThread::setReadTimeout(int ms) { readTimeout = ms; }

void AbstractVideoDLThread::startDL() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_) return;  // one run at a time
    }
    // A run that ended by itself is joined before the next one starts.
    wait();
    // Cleared before start, as the loop tests it before its first read. It begins as true, so
    // isStopped() also holds before the first download.
    stopFlag_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = true;
    }
    start(QThread::InheritPriority);
}

void AbstractVideoDLThread::raiseStop() {
    // The flag changes under the mutex, so offerToWriter cannot test it, miss the notification and
    // then sleep its full step.
    std::lock_guard<std::mutex> lock(mutex_);
    stopFlag_ = true;
    changed_.notify_all();
}

void AbstractVideoDLThread::joinRun() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (running_) {
            quit();
            // The wait releases the mutex, which run needs to clear running_. Without raiseStop
            // first, this lasts until the download ends by itself.
            changed_.wait(lock, [this] { return !running_; });
        }
    }
    wait();
}

void AbstractVideoDLThread::stopDL() {
    raiseStop();
    joinRun();
}

void AbstractVideoDLThread::initOption() {
    fileStartPts = 0;
    lastVideoPts = 0;
    lastReportedPts = 0;
}

void AbstractVideoDLThread::makeSaveSubDir() { QUIHelper::checkPath(saveFolder); }

bool AbstractVideoDLThread::beforeDownload() { return true; }

void AbstractVideoDLThread::afterDownload() {}

bool AbstractVideoDLThread::offerToWriter(AVPacket* pkt) {
    const auto began = std::chrono::steady_clock::now();
    bool taken = false;
    for (;;) {
        // A writer whose thread has ended will not empty its queue, so waiting for room would be
        // pointless. If room appears 5 ms after the first offer, the packet goes in at about the
        // fourth one, near 6 ms.
        if (!writer->isRunning()) break;
        // Offered only when there is room, so a slow disk logs no queue-full
        // line per step; a packet with room is taken even after a stop.
        if (writer->hasRoom() && writer->writeData(pkt)) {
            taken = true;
            break;
        }
        if (stopFlag_) break;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kOfferStep, [this] { return stopFlag_.load(); });
    }
    writerWaitNs_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began)
                         .count();
    return taken;
}

void AbstractVideoDLThread::run() {
    initOption();
    makeSaveSubDir();
    if (!beforeDownload()) {
        MELTRA_ERROR(tag) << QStringLiteral("before download thr err");
    } else {
        emit sig_downloadStart();
        bool result = false;
        for (;;) {
            if (stopFlag_) {
                result = false;
                break;
            }
            AVPacket* pkt = nullptr;
            if (readFrame(pkt, readTimeout) != 0) {
                result = false;
                break;
            }
            if (pkt == nullptr) continue;
            // The save comes before the end test, so the handler also receives the packet that
            // marks the end.
            if (handleSaveMP4(pkt) != 0) {
                emit sig_downloadError();
                wyvav_packet_free(&pkt);
                result = false;
                break;
            }
            const bool end = isEndPacket(pkt);
            wyvav_packet_free(&pkt);
            if (end) {
                // A stop raised while the last packet was being handled still reports the download
                // as not completed.
                result = !stopFlag_;
                break;
            }
        }
        // Runs before the finish signal, so its work is done when listeners hear of the end. A
        // refused beforeDownload skips both.
        afterDownload();
        emit sig_downloadFinsh(result);
        MELTRA_DEBUG(tag) << QStringLiteral("exit download thr");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    changed_.notify_all();
}
