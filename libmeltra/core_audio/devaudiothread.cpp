#include "core_audio/devaudiothread.h"

#include "core_audio/audioplayer.h"
#include "core_facade/wyvnetdevice.h"
#include "core_codec/ffmpeg_codec.h"
#include "core_codec/mediacodec.h"
#include "meltralog.h"

DevAudioThread::DevAudioThread() = default;

DevAudioThread::~DevAudioThread() {
    // The device's talk calls run on the audio thread: end it before the
    // device reference goes.
    stop();
}

int DevAudioThread::bindDevice(const QSharedPointer<WyvNetDevice>& device) {
    if (!device) {
        MELTRA_ERROR("(dvadthr)") << QStringLiteral("audio thr dev is null");
        return -1;
    }
    device_ = device;
    return 0;
}

void DevAudioThread::receiveInputData(QByteArray data) {
    if (!codec_ || !device_) return;
    audio_frame_s encoded{};
    if (!codec_->encodeAudioFrame(reinterpret_cast<const uint8_t*>(data.constData()), data.size(), 0, &encoded))
        return;
    const WyvRetError result =
        device_->sendTalkData(reinterpret_cast<char*>(encoded.data), int(encoded.size), 0);
    if (result != Success)
        MELTRA_ERROR("(dvadthr)") << QStringLiteral("dev audio thr send talk data err %1").arg(int(result));
}

void DevAudioThread::startTalk() {
    if (!device_) return;
    const WyvRetError result = device_->startTalk(0);
    if (result == Success) {
        if (player_) player_->openAudioInput(8000, 1, 16);
    } else if (result == DeviceBusy) {
        emit sig_startTalkDeviceBusy(device_->serialNumber());
    } else {
        emit sig_startTalkError(device_->serialNumber());
    }
}

void DevAudioThread::stopTalk() {
    if (!device_) return;
    device_->stopTalk(0);
    if (player_) player_->closeAudioInput();
}
