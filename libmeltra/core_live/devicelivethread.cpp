#include "core_live/devicelivethread.h"

#include "core_facade/wyvnetdevice.h"
#include "core_video/connectionwait.h"
#include "meltralog.h"

DeviceLiveThread::DeviceLiveThread(const Profile& profile, QObject* parent)
    : PvProtoVideoThread(parent), profile_(profile) {
    setObjectName(QLatin1String(profile.objectName));
}

void DeviceLiveThread::logDeviceMissing() const { MELTRA_ERROR(profile_.tag) << QStringLiteral("dev is null"); }

bool DeviceLiveThread::hasDevice() const {
    if (device) return true;
    logDeviceMissing();
    return false;
}

void DeviceLiveThread::setMP4FileName(RecordType type) {
    setFileName(type, RecordFileLayout::liveRecordName(getSavePath(type)));
}

void DeviceLiveThread::renameMP4File(RecordType type) {
    RecordFileLayout::renameToFinal(getFileName(type), channel, profile_.renameReport);
}

QString DeviceLiveThread::getDebugTitle() {
    if (!device) return QString();
    if (profile_.titleFromDevice) return device->getDebugTitle();
    return QStringLiteral("%1:%2").arg(device->getIPAddr()).arg(stream);
}

void DeviceLiveThread::handlePreviewClose() {
    // A main stream's decoder goes while nobody watches; a sub-stream's stays.
    closeDecoderOnPause = stream == 0;
}

WyvChannelStatus DeviceLiveThread::pollStatus() {
    return profile_.pollsStreamStatus ? device->getStreamStatus(channel, stream) : device->getConnectStatus();
}

bool DeviceLiveThread::checkConnect() {
    if (!hasDevice()) return false;
    int last = 0;
    const auto outcome =
        connectionwait::untilConnected(device, connectTimeout, [this] { return pollStatus(); }, stopped, last);
    if (outcome == connectionwait::Outcome::Connected) return true;
    if (outcome == connectionwait::Outcome::Stopped) return false;
    const QString who = profile_.notConnectedByAddress ? device->getIPAddr() : getDebugTitle();
    MELTRA_INFO(profile_.tag) << QString::fromLatin1(profile_.notConnectedText).arg(who).arg(last);
    return false;
}

bool DeviceLiveThread::initInput() {
    if (profile_.startAsksForKeyFrame) {
        if (!hasDevice()) return false;
        const WyvRetError r = device->enableMediaTransmit(channel, stream, true);
        if (r == Success) {
            const WyvRetError key = device->requestVideoIFrame(channel, stream);
            if (key != Success)
                MELTRA_WARNING(profile_.tag) << QStringLiteral("%1 --> req i fram fail (%2)").arg(getDebugTitle()).arg(key);
            return true;
        }
        if (r == AlreadyDone) return true;
        MELTRA_WARNING(profile_.tag) << QStringLiteral("%1 --> start media transmit fail (%2)").arg(getDebugTitle()).arg(r);
        return false;
    }
    if (!device || device->getConnectStatus() != ConnectSucceed) return true;
    const WyvRetError r = device->enableMediaTransmit(channel, stream, true);
    if (r == Success || r == AlreadyDone) {
        exceedMaxCount = 0;
        return true;
    }
    MELTRA_WARNING(profile_.tag) << QStringLiteral("%1 --> start media transmit fail (%2)").arg(getDebugTitle()).arg(r);
    if (r == ConnLimitReached) {
        ++exceedMaxCount;
        emit sig_connExceedMax();
    }
    return false;
}

void DeviceLiveThread::closeVideo() {
    if (device && (profile_.switchesOffWhenDisconnected || device->getConnectStatus() == ConnectSucceed))
        device->enableMediaTransmit(channel, stream, false);
    PvProtoVideoThread::closeVideo();
}

int DeviceLiveThread::readFrame(AVPacket*& packet, int timeoutMs) {
    if (!hasDevice()) return 2;
    const WyvRetError r = device->readLiveFrame(channel, stream, packet, timeoutMs);
    if (r == Success) return 0;
    if (r == ReadTimeout) {
        MELTRA_INFO(profile_.tag) << QString::fromLatin1(profile_.readTimeoutText).arg(getDebugTitle()).arg(readTimeout);
        return 1;
    }
    MELTRA_ERROR(profile_.tag) << QString::fromLatin1(profile_.readErrorText).arg(getDebugTitle()).arg(r);
    return 2;
}

int DeviceLiveThread::requestIFrame() {
    if (!hasDevice()) return -1;
    const WyvRetError r = device->requestVideoIFrame(channel, stream);
    if (r == Success) return 0;
    if (profile_.iFrameErrorWithoutTitle)
        MELTRA_ERROR(profile_.tag) << QStringLiteral("request i frame err %1").arg(r);
    else
        MELTRA_ERROR(profile_.tag) << QStringLiteral("%1 --> request i frame err %2").arg(getDebugTitle()).arg(r);
    return -1;
}

int DeviceLiveThread::getLatestRecordCodec(WyvVideoEncPara& video, WyvAudioEncPara& audio, uint32_t& codecTag) {
    if (!hasDevice()) return -1;
    const WyvRetError r = device->getLiveCodecInfo(channel, stream, video, audio);
    if (r != Success) {
        MELTRA_ERROR(profile_.tag) << QStringLiteral("%1 --> get codec err %2").arg(getDebugTitle()).arg(r);
        return -1;
    }
    codecTag = 0;
    return 0;
}

void DeviceLiveThread::stop() {
    if (!isRunning()) return;
    stopped = true;
    isPause = false;
    isSnap = false;
    loopWake.notify();
    connectionwait::wake(device);
    if (device) device->wakeReadLiveFrameWait(channel, stream);
}
