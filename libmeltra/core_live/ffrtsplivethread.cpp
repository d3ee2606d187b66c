#include "core_live/ffrtsplivethread.h"

#include <QStringList>
#include <QUrl>

#include "core_base/wyvnetdevice.h"
#include "core_videobase/recordfilelayout.h"
#include "meltralog.h"

namespace {

const char* const tag = "(ffrlthr)";
const RecordFileLayout::RenameReport renameReport{tag, RecordFileLayout::MissingFileReport::NotExistWarning, false};

QString decoded(const QString& text) { return QUrl::fromPercentEncoding(text.toLatin1()); }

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

QString FFRtspLiveThread::plainAccount(const QString& url) {
    const QString scheme = QStringLiteral("rtsp://");
    if (!url.startsWith(scheme)) return url;
    // An encoded account holds no "@": the first one ends it.
    const int at = url.indexOf(QLatin1Char('@'), scheme.size());
    if (at < 0) return url;
    const QString account = url.mid(scheme.size(), at - scheme.size());
    const int colon = account.indexOf(QLatin1Char(':'));
    const QString user = decoded(colon < 0 ? account : account.left(colon));
    const QString password = colon < 0 ? QString() : decoded(account.mid(colon + 1));
    return scheme + user + QLatin1Char(':') + password + url.mid(at);
}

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
