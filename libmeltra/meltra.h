#pragma once
// Meltra: the library's entry and exit, called once per login.
//
// init() probes hardware decoding of H.264 and H.265 at the common camera
// sizes and starts the live thread-set manager. release() stops every live
// source thread and returns only when all have ended. Call release() on a
// worker thread, never on the GUI thread: source threads hand play start,
// play end and frames to their widgets over blocking connections, so a GUI
// thread waiting here for them to end deadlocks.
#include "meltra_global.h"

class MELTRA_EXPORT Meltra {
public:
    Meltra() = delete;

    static bool init();
    static void release();
};
