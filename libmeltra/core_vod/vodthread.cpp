/*
 * Plays a device's stored recording: one thread opens the playback, reads packets, and passes each
 * accepted one to the decoder and to the recording step. run() drives this through openVideo,
 * readStep and playPacket, and closes recordings and video on its way out. The owner's calls
 * pause, next and stop set flags that run() tests, then wake whatever it may be waiting in.
 * handle_ is filled by a successful vodStart and names the playback in later device calls. Decoded
 * pictures come back through onDecodeVideoOK, which moves the reported position.
 */
#include "core_vod/vodthread.h"

#include <cstring>

extern "C" {
#include <libavcodec/packet.h>
}

#include "core_facade/wyvnetdevice.h"
#include "core_video/connectionwait.h"
#include "core_video/pvprotodecodethread.h"
#include "core_videobase/sharedpacket.h"
#include "core_videobase/recordfilelayout.h"
#include "meltralog.h"

namespace {

const char* const tag = "(dkvodthr)";

const RecordFileLayout::RenameReport renameReport{tag, RecordFileLayout::MissingFileReport::IsNotExistsError, false};

}  // namespace

VodThread::VodThread(QObject* parent) : PvProtoVideoThread(parent), gate_(tag) {
    setObjectName(QStringLiteral("VodThread"));
}

VodThread::~VodThread() {
    // A thread still running (its owner forgot to stop it) must end before
    // its members go; Qt aborts on a running QThread's destruction.
    stop();
    // stop() returns early when the thread does not count as running; wait() still makes sure it
    // has finished, and returns at once if it was not started.
    wait();
}

void VodThread::setVodStartPara(const VodStartPara& para) { startPara_ = para; }

void VodThread::setMP4FileName(RecordType type) {
    setFileName(type, RecordFileLayout::vodRecordName(getSavePath(type)));
}

void VodThread::renameMP4File(RecordType type) {
    RecordFileLayout::renameToFinal(getFileName(type), channel, renameReport);
}

void VodThread::initOption() { gate_.reset(); }

// ---- opening ----

WyvChannelStatus VodThread::pollStatus() { return device->getConnectStatus(); }

// Waits until the device is connected, the owner stops the thread or connectTimeout runs out. A
// stop is intended and stays silent; otherwise the last status seen is logged.
bool VodThread::checkConnect() {
    if (!device) {
        MELTRA_ERROR(tag) << QStringLiteral("dev is null");
        return false;
    }
    int last = 0;
    const auto outcome =
        connectionwait::untilConnected(device, connectTimeout, [this] { return pollStatus(); }, stopped, last);
    if (outcome == connectionwait::Outcome::Connected) return true;
    if (outcome == connectionwait::Outcome::Stopped) return false;
    MELTRA_INFO(tag) << QStringLiteral("%1 connect status %2").arg(device->getDebugTitle()).arg(last);
    return false;
}

bool VodThread::initInput() {
    // A device gone since checkConnect: the reads fail and end the thread.
    if (!device || device->getConnectStatus() != ConnectSucceed) return true;
    // The device writes into a local copy, so a refused start leaves the stored handle as it was.
    // AlreadyDone counts as success, because the playback is then already there to read from.
    unsigned handle = handle_;
    const WyvRetError r = device->vodStart(static_cast<unsigned>(channel), startPara_, handle);
    if (r == Success || r == AlreadyDone) {
        handle_ = handle;
        return true;
    }
    MELTRA_WARNING(tag) << QStringLiteral("vod start err %1").arg(r);
    if (r == ConnLimitReached) emit sig_connExceedMax();
    else emit sig_otherError();
    return false;
}

// ---- reading ----

int VodThread::readFrame(AVPacket*& packet, int timeoutMs) {
    // The result is 0 for a packet, 1 for a time-out and 2 for a failure or a missing device.
    if (!device) {
        MELTRA_ERROR(tag) << QStringLiteral("dev is null");
        return 2;
    }
    const WyvRetError r = device->vodReadFrame(static_cast<unsigned>(channel), packet, timeoutMs);
    if (r == Success) return 0;
    if (r == ReadTimeout) {
        MELTRA_INFO(tag) << QStringLiteral("%1 --> vod read frame timeout(%2 ms) ").arg(getDebugTitle()).arg(timeoutMs);
        return 1;
    }
    MELTRA_ERROR(tag) << QStringLiteral("%1 --> vod read frame err %2").arg(getDebugTitle()).arg(r);
    return 2;
}

void VodThread::run() {
    // Errors counted in an earlier run must not shorten this one.
    errorCount = 0;
    while (!stopped) {
        if (isPause) {
            waitWhilePaused();
            continue;
        }
        if (!isOk) {
            // Closing first lets a reopening start from a closed state, whatever the last attempt
            // left behind.
            closeVideo();
            opened = true;
            // One attempt: a refused start ends the playback.
            if (!openVideo()) break;
            continue;
        }
        // Unlike a live stream nothing is requested again after a time-out.
        int code = 0;
        const ReadStep step = readStep([this](AVPacket* packet) { return playPacket(packet); }, code);
        if (step == ReadStep::Ended) break;
        if (step == ReadStep::Failed) {
            MELTRA_ERROR(tag) << QStringLiteral("%1 --> read frame err %2").arg(getDebugTitle()).arg(code);
            // A few failures are put up with: at a count of 3 the loop goes round again, at 4
            // playback ends.
            if (errorCount > 3) break;
        }
    }
    // Open recordings are closed before the video they are fed from.
    closeAllMP4();
    closeVideo();
    MELTRA_INFO(tag) << QStringLiteral("%1 --> exit vod thread").arg(getDebugTitle());
}

// Returns false only for the end marker, a header with length 0. A packet refused by the check
// still returns true, so one bad packet does not end the playback.
bool VodThread::playPacket(AVPacket* packet) {
    WyvFrameHeader head;
    // The size test keeps the copy inside the payload. The marker is looked for before the header
    // check, so the end is recognised whatever that check makes of an empty frame.
    if (packet->data != nullptr && packet->size >= WyvFrameHeaderSize) {
        std::memcpy(&head, packet->data, sizeof head);
        if (head.length == 0) {
            MELTRA_INFO(tag) << QStringLiteral("%1 --> end of file %2").arg(getDebugTitle()).arg(0);
            return false;
        }
    }
    // Every field is the camera's: a packet that fails the check is neither
    // decoded nor recorded.
    WyvFrameHeader header;
    if (!gate_.admit(packet, getDebugTitle(), header)) return true;
    if (previewReference < 1) {
        // Kept queued: the pictures already read show when a widget returns.
        m_decodeThr->pauseDecode(false, false);
    } else {
        // A widget is back after a spell without one: the decoder is prepared and resumed before
        // this packet is pushed.
        if (m_decodeThr->isDecodePaused()) {
            prepareDecoder();
            m_decodeThr->resumeDecode();
        }
        m_decodeThr->pushPacket(packet);
    }
    // Reached with or without a widget, so recording goes on while nothing is shown.
    beforeSaveMP4(packet);
    saveMP4(packet);
    return true;
}

// Reports success without asking the device for anything.
int VodThread::requestIFrame() { return 0; }

void VodThread::beforeSaveMP4(AVPacket*) {}

int VodThread::getLatestRecordCodec(WyvVideoEncPara& video, WyvAudioEncPara& audio, uint32_t& codecTag) {
    if (!device) {
        MELTRA_ERROR(tag) << QStringLiteral("dev is null");
        return -1;
    }
    // The recording's file id is handed out as the codec tag, so a move to another stored file
    // shows up as a new tag even when both codecs stay the same. The tag is left alone on failure.
    unsigned fileId = 0;
    const WyvRetError r = device->vodGetCodecInfo(static_cast<unsigned>(channel), video, audio, fileId);
    if (r != Success) {
        MELTRA_ERROR(tag) << QStringLiteral("get codec err %1").arg(r);
        return -1;
    }
    codecTag = fileId;
    return 0;
}

// ---- control from the owner ----

void VodThread::pause() {
    if (!isRunning()) return;
    // The flag is set before the wake, so that the loop sees it when it tests again. The device is
    // told last, and a refusal is only logged: the loop stays paused either way.
    isPause = true;
    loopWake.notify();
    if (!device) return;
    const WyvRetError r = device->vodPause(static_cast<unsigned>(channel), handle_);
    if (r != Success) MELTRA_ERROR(tag) << QStringLiteral("vod pause err %1").arg(r);
}

void VodThread::next() {
    if (!isRunning()) return;
    // Mirrors pause(): the loop is let go first, then the device is asked to resume sending.
    isPause = false;
    loopWake.notify();
    if (!device) return;
    const WyvRetError r = device->vodResume(static_cast<unsigned>(channel), handle_);
    if (r != Success) MELTRA_ERROR(tag) << QStringLiteral("vod resume err %1").arg(r);
}

void VodThread::stop() {
    if (!isRunning()) return;
    // The flags come before the wakes, or a woken thread could go back to sleep. The thread may be
    // in any of three waits, and each has its own wake: the loop's pause, the wait for a
    // connection and the device read. The call then blocks until run() has returned.
    stopped = true;
    isPause = false;
    isSnap = false;
    loopWake.notify();
    connectionwait::wake(device);
    if (device) device->vodWakeReadFrameWait(channel);
    quit();
    wait();
}

void VodThread::seekFile(const QDateTime& time) {
    // Does not touch the reading loop; the new position shows once pictures from there are
    // decoded.
    if (!device) return;
    const WyvRetError r = device->vodSeek(static_cast<unsigned>(channel), handle_, time);
    if (r != Success) MELTRA_ERROR(tag) << QStringLiteral("vod seek err %1").arg(r);
}

void VodThread::setSpeed(double speed) {
    if (!device) return;
    const WyvRetError r = device->vodSetSpeed(static_cast<unsigned>(channel), handle_, static_cast<int>(speed));
    if (r != Success) MELTRA_ERROR(tag) << QStringLiteral("vod set speed err %1").arg(r);
}

void VodThread::closeVideo() {
    // The device is asked to stop only while it is connected; the base class cleans up in either
    // case.
    if (device && device->getConnectStatus() == ConnectSucceed) device->vodStop(static_cast<unsigned>(channel), handle_);
    PvProtoVideoThread::closeVideo();
}

// Closing the preview does not end the playback; playPacket() pauses decoding once no widget is
// left.
void VodThread::handlePreviewClose() {}

void VodThread::onDecodeVideoOK(yuv_frame_s* yuv, rgb_frame_s* rgb, bool codecChanged) {
    PvProtoVideoThread::onDecodeVideoOK(yuv, rgb, codecChanged);
    if (yuv == nullptr) return;
    // Without sign: a picture before the last report (a backward seek) is
    // reported at once; forward at most once per second of stream time.
    const uint64_t stamp = yuv->pts;
    // With the position at 5000, a picture at 6000 is exactly 1000 ahead and stays quiet, 6001 is
    // reported, and 3000 wraps to a huge difference and is reported too.
    if (stamp - static_cast<uint64_t>(position) > 1000) setPosition(static_cast<qint64>(stamp));
}
