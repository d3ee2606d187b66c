#pragma once
// Measures of a PCM block and the listing of Qt's sound devices, shared by
// the player and the widgets' level meters. Only whole frames are measured,
// so odd block lengths never read past the block.
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QStringList>

#include "meltra_global.h"

namespace AudioLevel {

// Peak of the block as a share of full scale (8-bit samples: minus 0.5, the
// unsigned midpoint); 0 for sample sizes other than 8, 16 and 32 bits.
MELTRA_EXPORT double peakLevel(const QAudioFormat& format, const char* data, qint64 len);
// Integer part of 20 log10 of the mean absolute 16-bit sample; 0 for silence.
MELTRA_EXPORT int loudness(const char* data, qint64 len);

// First device whose name equals `name` exactly; a null device when none does.
MELTRA_EXPORT QAudioDeviceInfo findInputDevice(const QString& name);
MELTRA_EXPORT QAudioDeviceInfo findOutputDevice(const QString& name);
// Both lists receive every available device's name.
MELTRA_EXPORT void inputDeviceNames(QStringList& names, QStringList& labels);
MELTRA_EXPORT void outputDeviceNames(QStringList& names, QStringList& labels);

}  // namespace AudioLevel
