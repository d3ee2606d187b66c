// Address texts from devices and users through FFmpegHelper and the log
// masker: the account encoder and its reader, the probe's host and port
// parser, maskUrl, and the pixel-format names of a number taken from the
// input's first bytes.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core_base/rtspuserinfo.h"
#include "core_ffmpeg/ffmpeghelper.h"
#include "core_ffmpeg/urlmask.h"

namespace {

// Unreserved characters and escapes: what an encoded account holds.
bool isEncodedText(const QString& text) {
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool unreserved = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                                u == '-' || u == '.' || u == '_' || u == '~' || u == '%';
        if (!unreserved) return false;
    }
    return true;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));

    const QString encoded = FFmpegHelper::rtspUrlEncode(text);
    const int at = text.lastIndexOf(QLatin1Char('@'));
    if (at >= 1) {
        // The account part holds only unreserved characters and escapes, and
        // what follows the last "@" is kept as it was.
        const int encodedAt = encoded.lastIndexOf(QLatin1Char('@'));
        check(encodedAt > 7);
        const QString account = encoded.mid(7, encodedAt - 7);
        const int colon = account.indexOf(QLatin1Char(':'));
        check(colon >= 0);
        check(isEncodedText(account.left(colon)) && isEncodedText(account.mid(colon + 1)));
        check(encoded.mid(encodedAt + 1) == text.mid(at + 1));
        // The reader's split finds the same account and decodes it once.
        QString plain = text.left(at);
        if (plain.startsWith(QLatin1String("rtsp://"))) plain.remove(0, 7);
        if (!plain.contains(QLatin1Char(':'))) plain += QLatin1Char(':');
        check(RtspUserInfo::decodeUrl(encoded) == QLatin1String("rtsp://") + plain + text.mid(at));
    } else {
        check(encoded == text);
    }

    QString host;
    int port = 0;
    FFmpegHelper::probeTarget(text, host, port);
    check(port > 0);
    check(FFmpegHelper::portOf(text) > 0);

    const QString masked = maskUrl(text);
    if (at >= 0) check(masked.endsWith(text.mid(at)) && masked.contains(QLatin1String("***")));
    else check(masked == text);

    int format = 0;
    std::memcpy(&format, data, size < sizeof format ? size : sizeof format);
    check(!FFmpegHelper::getPixFormatString(format).isEmpty());
    return 0;
}
