#pragma once
// What the hardware decoding probe asks of the platform: which codecs the
// machine's decoding device takes at which picture sizes. The probe table
// (HwDecodeSolution) calls one back end; tests install their own.
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

#include "meltra_global.h"

class MELTRA_EXPORT HwDecodeProbe {
public:
    using Found = std::function<void(const QString& codec, const QSize& size)>;

    virtual ~HwDecodeProbe();
    // Reports every ("H264" or "H265", size) of `sizes` the device decodes
    // through `found`. False when the device could not be set up; nothing is
    // reported then.
    virtual bool probe(const QList<QSize>& sizes, const Found& found) = 0;
    // The same for the start-up survey, which runs whether or not the user
    // decodes with hardware: a back end reports a machine without a decoding
    // device as a fact there, not as an error.
    virtual bool survey(const QList<QSize>& sizes, const Found& found);
};
