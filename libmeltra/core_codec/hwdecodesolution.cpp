/*
 * Forwards the static calls to the default runtime's table, and defines the start-up size list and
 * the key text.
 */
#include "core_codec/hwdecodesolution.h"

#include "core_codec/hwdecodesolutiontable.h"

void HwDecodeSolution::queryAndSaveSolutions(const QList<QSize>& sizes) {
    defaultHwDecodeSolutionTable().queryAndSaveSolutions(sizes);
}

// Sizes are matched exactly: 1920 * 1088 is not covered by the 1920 * 1080 entry and is probed
// when first asked for.
QList<QSize> HwDecodeSolution::defaultSizes() {
    return {{352, 288},   {640, 360},   {640, 480},   {800, 448},   {704, 576},  {1280, 720},
            {1920, 1080}, {2304, 1296}, {2560, 1440}, {2880, 1616}, {3840, 2160}};
}

bool HwDecodeSolution::queryDefaultSolutions() {
    queryAndSaveSolutions(defaultSizes());
    return true;
}

bool HwDecodeSolution::hasSolution(const QString& codec, int width, int height) {
    return defaultHwDecodeSolutionTable().hasSolution(codec, width, height);
}

bool HwDecodeSolution::isSupported(const QString& codec, int width, int height, int mask) {
    return defaultHwDecodeSolutionTable().isSupported(codec, width, height, mask);
}

// The table both stores and looks up through this text, so the two stay in step. The codec is
// case-sensitive: "h264" and "H264" make different keys.
QString HwDecodeSolution::solutionKey(const QString& codec, int width, int height) {
    return QStringLiteral("%1_%2*%3").arg(codec).arg(width).arg(height);
}

void HwDecodeSolution::setProbe(std::shared_ptr<HwDecodeProbe> probe) {
    defaultHwDecodeSolutionTable().setProbe(std::move(probe));
}

void HwDecodeSolution::clearSolutions() { defaultHwDecodeSolutionTable().clearSolutions(); }
