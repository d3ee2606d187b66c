#include "core_codec/hwdecodesolution.h"

#include <QHash>

#include <mutex>

#include "core_codec/vaapihwdecodeprobe.h"

namespace {

constexpr int kDecodeBit = 1;

struct SolutionTable {
    std::mutex mutex;
    QHash<QString, int> bits;
    std::shared_ptr<HwDecodeProbe> probe;
};

SolutionTable& table() {
    static SolutionTable t;
    return t;
}

std::shared_ptr<HwDecodeProbe> currentProbe() {
    SolutionTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.probe) t.probe = std::make_shared<VaapiHwDecodeProbe>();
    return t.probe;
}

// The stored bits of a key, or -1 when it is absent.
int storedBits(const QString& key) {
    SolutionTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const auto it = t.bits.constFind(key);
    return it == t.bits.constEnd() ? -1 : it.value();
}

}  // namespace

void HwDecodeSolution::queryAndSaveSolutions(const QList<QSize>& sizes) {
    currentProbe()->probe(sizes, [](const QString& codec, const QSize& size) {
        SolutionTable& t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        t.bits[solutionKey(codec, size.width(), size.height())] |= kDecodeBit;
    });
}

QList<QSize> HwDecodeSolution::defaultSizes() {
    return {{352, 288},   {640, 360},   {640, 480},   {800, 448},   {704, 576},  {1280, 720},
            {1920, 1080}, {2304, 1296}, {2560, 1440}, {2880, 1616}, {3840, 2160}};
}

bool HwDecodeSolution::queryDefaultSolutions() {
    queryAndSaveSolutions(defaultSizes());
    return true;
}

bool HwDecodeSolution::hasSolution(const QString& codec, int width, int height) {
    return storedBits(solutionKey(codec, width, height)) >= 0;
}

bool HwDecodeSolution::isSupported(const QString& codec, int width, int height, int mask) {
    const QString key = solutionKey(codec, width, height);
    int bits = storedBits(key);
    if (bits >= 0) return (bits & mask) != 0;
    queryAndSaveSolutions({QSize(width, height)});
    bits = storedBits(key);
    if (bits >= 0) return (bits & mask) != 0;
    SolutionTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Another probe may have found it meanwhile; only an absent key becomes 0.
    const int found = t.bits.value(key, -1);
    if (found >= 0) return (found & mask) != 0;
    t.bits.insert(key, 0);
    return false;
}

QString HwDecodeSolution::solutionKey(const QString& codec, int width, int height) {
    return QStringLiteral("%1_%2*%3").arg(codec).arg(width).arg(height);
}

void HwDecodeSolution::setProbe(std::shared_ptr<HwDecodeProbe> probe) {
    SolutionTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.probe = std::move(probe);
}

void HwDecodeSolution::clearSolutions() {
    SolutionTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.bits.clear();
}
