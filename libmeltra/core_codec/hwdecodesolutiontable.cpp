/*
 * Keeps an integer of result bits for each codec and size, and asks a back end about keys that
 * isSupported finds absent. An absent key means no answer yet, while 0 means probed without
 * success. The mutex is held for short accesses only and must be free while the back end runs,
 * because the store callback locks it too.
 */
#include "core_codec/hwdecodesolutiontable.h"

#include "core_codec/hwdecodesolution.h"
#include "core_codec/vaapihwdecodeprobe.h"

namespace {
constexpr int kDecodeBit = 1;
}

std::shared_ptr<HwDecodeProbe> HwDecodeSolutionTable::currentProbe() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!probe_) probe_ = std::make_shared<VaapiHwDecodeProbe>();
    // The shared pointer keeps a back end alive through a running probe even if setProbe replaces
    // it meanwhile.
    return probe_;
}

int HwDecodeSolutionTable::storedBits(const QString& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = bits_.constFind(key);
    return it == bits_.constEnd() ? -1 : it.value();
}

void HwDecodeSolutionTable::queryAndSaveSolutions(const QList<QSize>& sizes) { probeAndStore(sizes, true); }

void HwDecodeSolutionTable::probeAndStore(const QList<QSize>& sizes, bool survey) {
    const HwDecodeProbe::Found store = [this](const QString& codec, const QSize& size) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A missing key starts at 0, so the first report makes it 1 and a repeated one changes
        // nothing.
        bits_[HwDecodeSolution::solutionKey(codec, size.width(), size.height())] |= kDecodeBit;
    };
    const std::shared_ptr<HwDecodeProbe> probe = currentProbe();
    if (survey)
        probe->survey(sizes, store);
    else
        probe->probe(sizes, store);
}

bool HwDecodeSolutionTable::hasSolution(const QString& codec, int width, int height) {
    // This asks whether an answer is stored: a remembered 0 gives true as well.
    return storedBits(HwDecodeSolution::solutionKey(codec, width, height)) >= 0;
}

bool HwDecodeSolutionTable::isSupported(const QString& codec, int width, int height, int mask) {
    const QString key = HwDecodeSolution::solutionKey(codec, width, height);
    int bits = storedBits(key);
    // Stored bits of 1 with a mask of 1 give true, with a mask of 2 false.
    if (bits >= 0) return (bits & mask) != 0;
    probeAndStore({QSize(width, height)}, false);
    bits = storedBits(key);
    if (bits >= 0) return (bits & mask) != 0;
    // One lock spans the check and the insert, so 0 cannot overwrite a bit stored in between.
    std::lock_guard<std::mutex> lock(mutex_);
    // Another probe may have found it meanwhile; only an absent key becomes 0.
    const int found = bits_.value(key, -1);
    if (found >= 0) return (found & mask) != 0;
    bits_.insert(key, 0);
    return false;
}

void HwDecodeSolutionTable::setProbe(std::shared_ptr<HwDecodeProbe> probe) {
    std::lock_guard<std::mutex> lock(mutex_);
    probe_ = std::move(probe);
}

void HwDecodeSolutionTable::clearSolutions() {
    std::lock_guard<std::mutex> lock(mutex_);
    bits_.clear();
}
