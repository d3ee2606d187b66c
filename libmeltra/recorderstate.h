#pragma once
// Argument of recorderStateChanged, which the library declares but never
// emits. Apart from the other video values so that the banner, which sits
// beside the library entry, needs nothing of the video base.
#include <QMetaType>

enum RecorderState {
    RECORDER_STOPPED = 0,
    RECORDER_RECORDING = 1,
    RECORDER_PAUSED = 2,
};

Q_DECLARE_METATYPE(RecorderState)
