#pragma once
// Can this machine decode a codec at a picture size in hardware? Answers are
// probed once per codec and size through the platform's back end and kept
// for the life of the process, negative answers of on-demand probes too: the
// start-up probe covers the common camera sizes, other sizes are probed when
// first asked. Thread-safe; probing itself runs outside the table's lock, on
// the caller's thread.
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

#include "core_codec/hwdecodeprobe.h"
#include "meltra_global.h"

class MELTRA_EXPORT HwDecodeSolution {
public:
    HwDecodeSolution() = delete;

    // Sets bit 0 for every codec and size of the list the device decodes.
    static void queryAndSaveSolutions(const QList<QSize>& sizes);
    // The start-up probe over the default camera sizes; true.
    static bool queryDefaultSolutions();
    static QList<QSize> defaultSizes();
    static bool hasSolution(const QString& codec, int width, int height);
    // Whether the stored bits share a bit with the mask; probes the size first
    // when it is not in the table, and stores 0 when nothing was found.
    static bool isSupported(const QString& codec, int width, int height, int mask);
    // "H264_1920*1080".
    static QString solutionKey(const QString& codec, int width, int height);

    // The back end that probes; null restores the platform's own.
    static void setProbe(std::shared_ptr<HwDecodeProbe> probe);
    // Forgets every answer (for tests; the client never clears the table).
    static void clearSolutions();
};
