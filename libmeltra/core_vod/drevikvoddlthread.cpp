/*
 * Pulls frames from a device's download queue and feeds them to an MP4 writer, starting a new file
 * on a key frame when one is due. beforeDownload starts the transfer, readFrame fetches packets,
 * handleSaveMP4 decides on splitting and writing, and afterDownload stops the device and finishes
 * the last file. The description stored in sdp_ when a file is opened is what isCodecChanged later
 * compares against. A file is written under a first name and gets its final one, built from its
 * start and end stamps, only after the writer has stopped.
 */
#include "core_vod/drevikvoddlthread.h"

#include <cstring>

extern "C" {
#include <libavcodec/packet.h>
}

#include "core_facade/wyvnetdevice.h"
#include "core_common/wyvmessagepara.h"
#include "core_videobase/recordfilelayout.h"
#include "core_videosave/mp4output.h"
#include "core_videosave/pvprotosavemp4.h"
#include "meltralog.h"

namespace {

const char* const tag = "(dkvdlthr)";

// Writer queue wait of a download file, ms.
constexpr int kWriterTimeoutMs = 500;

bool sameVideo(const WyvVideoEncPara& a, const WyvVideoEncPara& b) {
    return a.codec == b.codec && a.width == b.width && a.height == b.height;
}

bool sameAudio(const WyvAudioEncPara& a, const WyvAudioEncPara& b) {
    return a.codec == b.codec && a.channelCount == b.channelCount && a.bitWidth == b.bitWidth &&
           a.sampleRate == b.sampleRate;
}

// later - earlier, held at the limits: stamps are the camera's.
int64_t stampGap(int64_t later, int64_t earlier) {
    int64_t gap = 0;
    // On overflow the sign of the true difference picks the limit: INT64_MAX minus -1 does not
    // fit, later is the greater, so the result is INT64_MAX.
    if (__builtin_sub_overflow(later, earlier, &gap)) return later > earlier ? INT64_MAX : INT64_MIN;
    return gap;
}

}  // namespace

DrevikVodDLThread::DrevikVodDLThread(QObject* parent)
    : AbstractVideoDLThread([] { return QSharedPointer<DownloadWriter>(new PvProtoSaveMp4); }, parent), gate_(tag) {}

// The run has to end here, while device_ still exists to wake a blocked read.
DrevikVodDLThread::~DrevikVodDLThread() { DrevikVodDLThread::stopDL(); }

bool DrevikVodDLThread::bindDevice(const QSharedPointer<WyvNetDevice>& device, unsigned channel) {
    if (!device) {
        MELTRA_ERROR(tag) << QStringLiteral("dev is null");
        return false;
    }
    device_ = device;
    channel_ = channel;
    return true;
}

QString DrevikVodDLThread::debugTitle() const { return device_ ? device_->getDebugTitle() : QString(); }

void DrevikVodDLThread::stopDL() {
    // The stop flag goes up before the read is woken; the other way round, the loop could enter a
    // new wait before it sees the flag, and the join would last until that read timed out.
    raiseStop();
    if (isRunning() && device_) device_->vodWakeReadDLFrameWait(static_cast<int>(channel_));
    joinRun();
}

void DrevikVodDLThread::initOption() {
    sdp_ = VodSdp{};
    gate_.reset();
    AbstractVideoDLThread::initOption();
}

void DrevikVodDLThread::makeSaveSubDir() {
    saveFolder = RecordFileLayout::downloadFolder(savePath);
    AbstractVideoDLThread::makeSaveSubDir();
}

bool DrevikVodDLThread::beforeDownload() {
    // Starting from NotSupported sends a missing device down the same error path as a refused
    // start.
    WyvRetError r = NotSupported;
    if (device_) {
        unsigned id = 0;
        r = device_->vodDownloadStart(channel_, VodDownloadPara{startTime, endTime}, id);
        if (r == Success) {
            downloadId = id;
            return true;
        }
    }
    MELTRA_ERROR(tag) << QStringLiteral("%1 --> vod download start err %2").arg(debugTitle()).arg(r);
    if (r == ConnLimitReached) emit sig_downloadErrConnExceedMax();
    else emit sig_downloadError();
    return false;
}

void DrevikVodDLThread::afterDownload() {
    if (device_) device_->vodDownloadStop(channel_, downloadId);
    // A running writer means a file is open. It is stopped before the rename, so the final name is
    // given to a finished file; without one there is nothing to rename.
    if (writer->isRunning()) {
        writer->stop();
        renameSaveFile();
    }
}

int DrevikVodDLThread::readFrame(AVPacket*& pkt, int timeoutMs) {
    // The result is 0 for a packet, 1 for a time-out and 2 for a failure or a missing device.
    if (!device_) return 2;
    const WyvRetError r = device_->vodReadDLFrame(channel_, pkt, timeoutMs);
    if (r == Success) return 0;
    if (r == ReadTimeout) {
        MELTRA_INFO(tag) << QStringLiteral("%1 --> download read frame timeout(%2 ms) ").arg(debugTitle()).arg(timeoutMs);
        return 1;
    }
    MELTRA_INFO(tag) << QStringLiteral("%1 --> download read frame error ").arg(debugTitle());
    return 2;
}

void DrevikVodDLThread::saveSdpToLocal() {
    if (!device_) return;
    VodSdp fetched;
    if (device_->vodGetDownloadSdp(channel_, fetched) == Success) sdp_ = fetched;
}

bool DrevikVodDLThread::isCodecChanged() {
    VodSdp now;
    // A failed fetch counts as a change. The next file is then opened from the description already
    // stored, since saveSdpToLocal() keeps it if its own fetch fails too.
    if (!device_ || device_->vodGetDownloadSdp(channel_, now) != Success) {
        MELTRA_ERROR(tag) << QStringLiteral("%1 --> vod get download sdp err").arg(debugTitle());
        return true;
    }
    if (now.fileId != sdp_.fileId) return true;
    WyvVideoEncPara video, storedVideo;
    WyvAudioEncPara audio, storedAudio;
    splitVodSdp(now, video, audio);
    splitVodSdp(sdp_, storedVideo, storedAudio);
    // An unusable video description does not cause a split by itself, and sound is compared only
    // when it is being saved.
    if (Mp4Output::isVCodecUsable(video) && !sameVideo(video, storedVideo)) return true;
    return saveAudio && Mp4Output::isACodecUsable(audio) && !sameAudio(audio, storedAudio);
}

bool DrevikVodDLThread::openFile(int64_t stamp) {
    saveSdpToLocal();
    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    splitVodSdp(sdp_, video, audio);
    // Returning here leaves the file name and the stamps untouched.
    if (!sdp_.videoEnable || !Mp4Output::isVCodecUsable(video)) return false;
    fileStartPts = stamp;
    fileEndPts_ = stamp;
    fileName_ = RecordFileLayout::downloadFileName(saveFolder, stamp);
    // Without wanted or available sound the writer gets an empty audio description, so the file is
    // set up for video only.
    if (!(saveAudio && sdp_.audioEnable)) audio = WyvAudioEncPara{WyvCodecNone, 0, 0, 0};
    writer->setPara(video, audio, kWriterTimeoutMs);
    writer->setTimebase(AVRational{1, 1000});
    writer->open(fileName_);
    // open() returns nothing, so the running state tells whether the file could be started.
    return writer->isRunning();
}

int DrevikVodDLThread::handleSaveMP4(AVPacket* pkt) {
    // The end marker carries nothing to write; the loop ends on it.
    if (pkt->data != nullptr && pkt->size >= WyvFrameHeaderSize) {
        WyvFrameHeader head;
        std::memcpy(&head, pkt->data, sizeof head);
        if (head.length == 0) return 0;
    }
    // Every field is the camera's: a packet that fails the check is skipped.
    WyvFrameHeader h;
    if (!gate_.admit(pkt, debugTitle(), h)) return 0;
    const bool video = h.kind < WyvMediaKindAudio;
    const int64_t t = h.timestamp;
    if (video) {
        // The subtraction is unsigned: from 5000, a stamp of 5900 gives 900 and stays quiet, 6100
        // gives 1100 and reports, and 4000 wraps to a huge value and reports at once.
        if (static_cast<uint64_t>(t) - static_cast<uint64_t>(lastReportedPts) > 1000) {
            lastReportedPts = t;
            if (writer->isRunning()) emit sig_downloadPts(t);
        }
        // A zero stamp is treated as no stamp, so it does not disturb the interval test below.
        if (t != 0) lastVideoPts = t;
    }
    if (h.kind == 0) {
        const int interval = saveInterval.load();
        // Splits happen only on a key frame, so a new file can be decoded from its first picture.
        // With an interval of 60 and a file begun at 10000, a stamp of 70000 gives exactly 60000
        // and stays, while 70001 splits. An interval of 0 turns the time limit off.
        if (writer->isRunning() &&
            (isCodecChanged() || (interval > 0 && stampGap(lastVideoPts, fileStartPts) > int64_t(interval) * 1000))) {
            writer->stop();
            renameSaveFile();
        }
        // A file that cannot be created fails the download rather than let
        // it end "done" with nothing on disk.
        if (!writer->isRunning() && !openFile(t)) return -1;
    }
    // The order of the tests matters: the packet is offered only if a file is open and its kind is
    // wanted, and the end stamp moves only when the writer took a video packet with a real stamp.
    // Frames ahead of the first key frame find no writer and are skipped.
    if (writer->isRunning() && (video || saveAudio) && offerToWriter(pkt) && video && t != 0) fileEndPts_ = t;
    return 0;
}

QString DrevikVodDLThread::ptsToString(qint64 stamp) { return RecordFileLayout::streamStamp(stamp); }

void DrevikVodDLThread::renameSaveFile() {
    // Uses the start and end stamps of the file just finished, so it must run before openFile()
    // overwrites them.
    const QString finalName =
        RecordFileLayout::downloadFinalName(saveFolder, fileStartPts, fileEndPts_, channel_);
    RecordFileLayout::replaceWithFinal(fileName_, finalName);
}
