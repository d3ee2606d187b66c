#include "core_live/ffrtsplivethread.h"

#include <QStringList>

#include "core_base/rtspuserinfo.h"
#include "core_facade/wyvnetdevice.h"
#include "core_videobase/recordfilelayout.h"
#include "meltralog.h"

namespace {

const char* const tag = "(ffrlthr)";
const RecordFileLayout::RenameReport renameReport{tag, RecordFileLayout::MissingFileReport::NotExistWarning, false};

}  // namespace

FFRtspLiveThread::FFRtspLiveThread(QObject* parent) : FFmpegVideoThread(parent) {
    setObjectName(QStringLiteral("FFRtspLiveThread"));
}

const char* FFRtspLiveThread::logTag() const { return tag; }

void FFRtspLiveThread::setMP4FileName(RecordType type) {
    setFileName(type, RecordFileLayout::liveRecordName(getSavePath(type)));
}

void FFRtspLiveThread::renameMP4File(RecordType type) {
    RecordFileLayout::renameToFinal(getFileName(type), channel, renameReport);
}

QString FFRtspLiveThread::plainAccount(const QString& url) { return RtspUserInfo::decodeUrl(url); }

bool FFRtspLiveThread::parseVideoUrl() {
    if (!device) {
        MELTRA_ERROR(tag) << QStringLiteral("dev is null");
        return false;
    }
    const long long index = static_cast<long long>(channel) * device->getStreamCountPerChannel() + stream;
    const QStringList urls = device->getRtspUrls();
    if (index < 0 || index >= urls.size()) {
        MELTRA_ERROR(tag) << QStringLiteral("%1 --> get urls (%2:%3)  fail").arg(device->getIPAddr()).arg(urls.size()).arg(index);
        return false;
    }
    videoUrl = plainAccount(urls.at(static_cast<int>(index)));
    return true;
}

int FFRtspLiveThread::getLatestRecordCodec(WyvVideoEncPara& video, WyvAudioEncPara& audio) {
    if (!device) {
        MELTRA_ERROR(tag) << QStringLiteral("dev is null");
        return -1;
    }
    const WyvRetError r = device->getLiveCodecInfo(channel, stream, video, audio);
    if (r == Success) return 0;
    MELTRA_ERROR(tag) << QStringLiteral("%1 --> get codec err %2").arg(device->getIPAddr()).arg(r);
    return -1;
}
