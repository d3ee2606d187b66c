#pragma once
// The few calls with which the player starts Qt's sound objects and sets and
// reads their volume. They go through this seam so that tests can stand a
// buffer in for a sound card: machines without one give Qt no device.
#include <QAudio>

#include <atomic>
#include <memory>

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

    // The default runtime's seam in use: Qt's own calls unless another one
    // was installed.
    static AudioSeam* current();
    // Installs a seam (not owned) on the default runtime; null goes back to
    // Qt's calls.
    static void setCurrent(AudioSeam* seam);
};

// The seam a runtime's players use: Qt's calls or an installed one.
class MELTRA_EXPORT AudioSeamChoice {
public:
    AudioSeamChoice();
    ~AudioSeamChoice();
    AudioSeamChoice(const AudioSeamChoice&) = delete;
    AudioSeamChoice& operator=(const AudioSeamChoice&) = delete;

    AudioSeam* current() const;
    void setCurrent(AudioSeam* seam);

private:
    std::unique_ptr<AudioSeam> qt_;
    std::atomic<AudioSeam*> installed_{nullptr};
};

// The default runtime's choice (defined with the runtime).
MELTRA_EXPORT AudioSeamChoice& defaultAudioSeamChoice();
