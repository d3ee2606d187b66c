#include "core_audio/audioseam.h"

#include <QAudioInput>
#include <QAudioOutput>

AudioSeam::~AudioSeam() = default;

namespace {

class QtAudioSeam : public AudioSeam {
public:
    QIODevice* startOutput(QAudioOutput* output) override { return output->start(); }
    QIODevice* startInput(QAudioInput* input) override { return input->start(); }
    void setOutputVolume(QAudioOutput* output, qreal linear) override { output->setVolume(linear); }
    qreal outputVolume(QAudioOutput* output) override { return output->volume(); }
    QAudio::State outputState(QAudioOutput* output) override { return output->state(); }
    void setInputVolume(QAudioInput* input, qreal linear) override { input->setVolume(linear); }
};

}  // namespace

AudioSeam* AudioSeam::current() { return defaultAudioSeamChoice().current(); }

void AudioSeam::setCurrent(AudioSeam* seam) { defaultAudioSeamChoice().setCurrent(seam); }

AudioSeamChoice::AudioSeamChoice() : qt_(new QtAudioSeam) {}

AudioSeamChoice::~AudioSeamChoice() = default;

AudioSeam* AudioSeamChoice::current() const {
    AudioSeam* seam = installed_.load();
    return seam ? seam : qt_.get();
}

void AudioSeamChoice::setCurrent(AudioSeam* seam) { installed_.store(seam); }
