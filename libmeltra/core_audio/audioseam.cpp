#include "core_audio/audioseam.h"

#include <QAudioInput>
#include <QAudioOutput>

#include <atomic>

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

QtAudioSeam qtSeam;
std::atomic<AudioSeam*> installed{nullptr};

}  // namespace

AudioSeam* AudioSeam::current() {
    AudioSeam* seam = installed.load();
    return seam ? seam : &qtSeam;
}

void AudioSeam::setCurrent(AudioSeam* seam) { installed.store(seam); }
