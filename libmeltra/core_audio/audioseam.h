#pragma once
// The few calls with which the player starts Qt's sound objects and sets and
// reads their volume. They go through this seam so that tests can stand a
// buffer in for a sound card: machines without one give Qt no device.
#include <QAudio>

#include "meltra_global.h"

class QAudioInput;
class QAudioOutput;
class QIODevice;

class MELTRA_EXPORT AudioSeam {
public:
    virtual ~AudioSeam();

    // Push mode: the device the player writes to (null when it failed).
    virtual QIODevice* startOutput(QAudioOutput* output) = 0;
    // Pull mode: the device the player reads captured blocks from.
    virtual QIODevice* startInput(QAudioInput* input) = 0;
    virtual void setOutputVolume(QAudioOutput* output, qreal linear) = 0;
    virtual qreal outputVolume(QAudioOutput* output) = 0;
    virtual QAudio::State outputState(QAudioOutput* output) = 0;
    virtual void setInputVolume(QAudioInput* input, qreal linear) = 0;

    // The seam in use: Qt's own calls unless another one was installed.
    static AudioSeam* current();
    // Installs a seam (not owned); null goes back to Qt's calls.
    static void setCurrent(AudioSeam* seam);
};
