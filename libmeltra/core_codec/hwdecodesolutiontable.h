#pragma once
// The answers of the hardware-decoding probe, by codec and picture size, and
// the back end that probes. One table per library runtime; HwDecodeSolution's
// calls work on the default runtime's. Thread-safe; probing runs outside the
// lock, on the caller's thread.
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>
#include <mutex>

#include "core_codec/hwdecodeprobe.h"
#include "meltra_global.h"

class MELTRA_EXPORT HwDecodeSolutionTable {
public:
    // The start-up survey (HwDecodeProbe::survey); a size isSupported finds
    // absent is probed on its own, for a stream that asks for hardware.
    void queryAndSaveSolutions(const QList<QSize>& sizes);
    bool hasSolution(const QString& codec, int width, int height);
    bool isSupported(const QString& codec, int width, int height, int mask);
    // Null restores the platform's own back end.
    void setProbe(std::shared_ptr<HwDecodeProbe> probe);
    void clearSolutions();

private:
    std::shared_ptr<HwDecodeProbe> currentProbe();
    void probeAndStore(const QList<QSize>& sizes, bool survey);
    // The stored bits of a key, or -1 when it is absent.
    int storedBits(const QString& key);

    std::mutex mutex_;
    QHash<QString, int> bits_;
    std::shared_ptr<HwDecodeProbe> probe_;
};

// The default runtime's table (defined with the runtime).
MELTRA_EXPORT HwDecodeSolutionTable& defaultHwDecodeSolutionTable();
