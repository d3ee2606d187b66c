#pragma once
// The Linux back end of the hardware decoding probe: the VAAPI device FFmpeg
// opens on the default render node. A codec counts when its profile has a
// VLD (full decode) entry point; a size counts when it lies within the
// device's frame constraints for that profile. Without a render node the
// device cannot be created and nothing is reported.
#include "core_codec/hwdecodeprobe.h"

class MELTRA_EXPORT VaapiHwDecodeProbe : public HwDecodeProbe {
public:
    // A device that cannot be set up is logged as an error here and at info
    // level by the survey.
    bool probe(const QList<QSize>& sizes, const Found& found) override;
    bool survey(const QList<QSize>& sizes, const Found& found) override;

private:
    bool probeDevice(const QList<QSize>& sizes, const Found& found, bool survey);
};
