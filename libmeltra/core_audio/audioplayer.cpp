#include "core_audio/audioplayer.h"

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QAudioOutput>
#include <QIODevice>

#include "core_audio/audiolevel.h"
#include "core_audio/audioseam.h"

namespace {

qreal linearOf(int volume) {
    return QAudio::convertVolume(volume / qreal(100), QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale);
}

}  // namespace

AudioPlayer::AudioPlayer(QObject* parent) : QObject(parent) {}

AudioPlayer::~AudioPlayer() {
    // The output has no parent; the input goes with the player.
    delete output_;
}

QAudioFormat AudioPlayer::audioFormat(int sampleRate, int channelCount, int sampleSize) {
    QAudioFormat format;
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setSampleRate(sampleRate);
    format.setChannelCount(channelCount);
    format.setSampleSize(sampleSize);
    format.setSampleType(sampleSize == 8 ? QAudioFormat::UnSignedInt : QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    return format;
}

void AudioPlayer::setVolume(int volume) {
    emit receiveVolume(volume);
    volume_ = volume;
    if (output_) applyVolume();
}

void AudioPlayer::setMuted(bool muted) {
    muted_ = muted;
    emit receiveMuted(muted);
}

void AudioPlayer::setCalcLevel(bool calcLevel) { calcLevel_ = calcLevel; }

void AudioPlayer::setReadSize(int readSize) { readSize_ = readSize; }

bool AudioPlayer::isOk() const { return output_ && AudioSeam::current()->outputState(output_) != QAudio::StoppedState; }

int AudioPlayer::getVolume() const {
    if (!output_) return 100;
    const qreal linear = AudioSeam::current()->outputVolume(output_);
    return qRound(QAudio::convertVolume(linear, QAudio::LinearVolumeScale, QAudio::LogarithmicVolumeScale) * 100);
}

bool AudioPlayer::isMuted() const { return output_ && getVolume() == 0; }

void AudioPlayer::readyRead() {
    if (!inputDevice_) return;
    const QByteArray block = readSize_ > 0 ? inputDevice_->read(readSize_) : inputDevice_->readAll();
    if (!muted_ && !block.isEmpty()) emit receiveInputData(block);
}

void AudioPlayer::openAudioInput(int sampleRate, int channelCount, int sampleSize) {
    openAudioInput(QString(), sampleRate, channelCount, sampleSize);
}

void AudioPlayer::openAudioInput(QString deviceName, int sampleRate, int channelCount, int sampleSize) {
    closeAudioInput();
    const QAudioFormat format = audioFormat(sampleRate, channelCount, sampleSize);
    const QAudioDeviceInfo info =
        deviceName.isEmpty() ? QAudioDeviceInfo::defaultInputDevice() : AudioLevel::findInputDevice(deviceName);
    input_ = new QAudioInput(info, format, this);
    inputDevice_ = AudioSeam::current()->startInput(input_);
    if (inputDevice_)
        connect(inputDevice_, &QIODevice::readyRead, this, &AudioPlayer::readyRead, Qt::UniqueConnection);
}

void AudioPlayer::closeAudioInput() {
    if (inputDevice_) disconnect(inputDevice_, &QIODevice::readyRead, this, &AudioPlayer::readyRead);
    if (input_) input_->deleteLater();
    input_ = nullptr;
    inputDevice_ = nullptr;
}

void AudioPlayer::resetAudioInput() {
    if (input_) AudioSeam::current()->setInputVolume(input_, 1.0);
}

void AudioPlayer::openAudioOutput(int sampleRate, int channelCount, int sampleSize) {
    openAudioOutput(QString(), sampleRate, channelCount, sampleSize);
}

void AudioPlayer::openAudioOutput(QString deviceName, int sampleRate, int channelCount, int sampleSize) {
    closeAudioOutput();
    outputFormat_ = audioFormat(sampleRate, channelCount, sampleSize);
    const QAudioDeviceInfo info =
        deviceName.isEmpty() ? QAudioDeviceInfo::defaultOutputDevice() : AudioLevel::findOutputDevice(deviceName);
    output_ = new QAudioOutput(info, outputFormat_);
    outputDevice_ = AudioSeam::current()->startOutput(output_);
    applyVolume();
}

void AudioPlayer::closeAudioOutput() {
    if (output_) output_->deleteLater();
    output_ = nullptr;
    outputDevice_ = nullptr;
}

void AudioPlayer::resetAudioOutput() {
    if (output_) AudioSeam::current()->setOutputVolume(output_, 1.0);
}

void AudioPlayer::play(const char* data, int len) {
    if (!outputDevice_ || !data || len < 0) return;
    emit receiveOutputData(data, len);
    if (!muted_) outputDevice_->write(data, len);
    if (calcLevel_) emit receiveLevel(AudioLevel::peakLevel(outputFormat_, data, len));
}

void AudioPlayer::applyVolume() { AudioSeam::current()->setOutputVolume(output_, linearOf(volume_)); }
