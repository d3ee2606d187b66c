/*
 * Supplies the destructor and a default survey that simply runs probe.
 */
#include "core_codec/hwdecodeprobe.h"

HwDecodeProbe::~HwDecodeProbe() = default;

bool HwDecodeProbe::survey(const QList<QSize>& sizes, const Found& found) { return probe(sizes, found); }
