// Texts and stamps from configuration and devices: camera texts, size texts
// and the download names built from any 64-bit frame stamps. Input: three
// 64-bit stamps (file start, end, one unused), a channel, then the text.
#include <QDateTime>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core_videobase/abstractvideothread.h"
#include "core_videobase/recordfilelayout.h"

namespace {

class SizeProbe : public AbstractVideoThread {
public:
    void run() override {}
};

int64_t take64(const uint8_t*& data, size_t& size) {
    int64_t v = 0;
    const size_t n = size < sizeof v ? size : sizeof v;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QRegularExpression sizeText(QStringLiteral("^-?\\d+x-?\\d+$"));
    const int64_t start = take64(data, size);
    const int64_t end = take64(data, size);
    (void)take64(data, size);  // a requested start: kept so the corpus keeps its layout
    const unsigned channel = static_cast<unsigned>(take64(data, size));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));

    QString name;
    QString cameraSize = QStringLiteral("0x0");
    int number = 0;
    AbstractVideoThread::checkCameraUrl(text, name, cameraSize, number);
    check(text.startsWith(name));
    check(cameraSize != QLatin1String("0x0"));
    if (text.contains(QLatin1Char('|'))) check(sizeText.match(cameraSize).hasMatch());

    SizeProbe probe;
    probe.setVideoSize(text);
    probe.checkVideoSize(probe.getVideoWidth() + 1, probe.getVideoHeight());

    const QString folder = RecordFileLayout::downloadFolder(QStringLiteral("/rec"));
    const QString working = RecordFileLayout::downloadFileName(folder, start);
    check(working.startsWith(folder + QLatin1Char('/')) && working.endsWith(QLatin1String(".mp4")));
    const QString final = RecordFileLayout::downloadFinalName(folder, start, end, channel);
    check(final.startsWith(folder + QLatin1Char('/')));
    check(final.endsWith(QStringLiteral("_%1.mp4").arg(channel)));
    check(RecordFileLayout::streamStamp(end).contains(QLatin1Char('T')));
    return 0;
}
