#include "core_audio/audiothread.h"

#include <QThread>

#include "core_audio/audioplayer.h"
#include "core_codec/ffmpeg_codec.h"
#include "core_codec/mediacodec.h"

AudioThread::AudioThread() : thread_(new QThread) {}

AudioThread::~AudioThread() {
    // Qt aborts when a running QThread is destroyed, and onStoped must have
    // removed the player on its own thread before anything here is freed.
    stop();
    delete thread_;
    delete player_;
    if (codec_) codec_->destroyAudioEncoder();
    delete codec_;
}

void AudioThread::start() {
    moveToThread(thread_);
    connect(thread_, &QThread::started, this, &AudioThread::onStarted, Qt::UniqueConnection);
    connect(thread_, &QThread::finished, this, &AudioThread::onStoped, Qt::UniqueConnection);
    thread_->start(QThread::InheritPriority);
}

void AudioThread::stop() {
    if (!thread_->isRunning()) return;
    thread_->quit();
    thread_->wait();
}

void AudioThread::setVolume(int volume) {
    if (player_) player_->setVolume(volume);
}

void AudioThread::setMuted(bool muted) {
    if (player_) player_->setMuted(muted);
}

void AudioThread::setCalcLevel(bool calcLevel) {
    if (player_) player_->setCalcLevel(calcLevel);
}

bool AudioThread::getCalcLevel() const { return player_ && player_->getCalcLevel(); }

int AudioThread::getVolume() const { return player_ ? player_->getVolume() : 0; }

bool AudioThread::isMuted() const { return player_ && player_->isMuted(); }

void AudioThread::openAudioOutput(int sampleRate, int channelCount, int sampleSize) {
    if (player_) player_->openAudioOutput(sampleRate, channelCount, sampleSize);
}

void AudioThread::closeAudioOutput() {
    if (player_) player_->closeAudioOutput();
}

void AudioThread::play(QByteArray data) {
    if (player_) player_->play(data.constData(), data.size());
}

void AudioThread::receiveVolume(int volume) { setVolume(volume); }

void AudioThread::receiveMuted(bool muted) { setMuted(muted); }

void AudioThread::openAudioInput(int sampleRate, int channelCount, int sampleSize) {
    if (player_) player_->openAudioInput(sampleRate, channelCount, sampleSize);
}

void AudioThread::closeAudioInput() {
    if (player_) player_->closeAudioInput();
}

void AudioThread::receiveInputData(QByteArray) {}

void AudioThread::startTalk() {}

void AudioThread::stopTalk() {}

void AudioThread::onStarted() {
    if (!codec_) codec_ = new MediaCodec;
    codec_->destroyAudioEncoder();
    const aenc_param_s param{FFMPEG_CODEC_G711A, 8000, 16, 1};
    blockSize_ = 0;
    codec_->createAudioEncoder(param, &blockSize_);
    delete player_;
    player_ = new AudioPlayer;
    player_->setReadSize(int(blockSize_));
    connect(player_, &AudioPlayer::receiveInputData, this, &AudioThread::receiveInputData, Qt::UniqueConnection);
}

void AudioThread::onStoped() {
    if (player_) {
        disconnect(player_, &AudioPlayer::receiveInputData, this, &AudioThread::receiveInputData);
        player_->closeAudioInput();
        player_->closeAudioOutput();
        delete player_;
        player_ = nullptr;
    }
    if (codec_) codec_->destroyAudioEncoder();
}
