#pragma once
// DevAudioThread: an AudioThread bound to one device that adds talk. The
// microphone is captured in the encoder's blocks, each encoded to G.711
// A-law and sent to the device's talk channel.
#include <QSharedPointer>

#include "core_audio/audiothread.h"

class WyvNetDevice;

class MELTRA_EXPORT DevAudioThread : public AudioThread {
    Q_OBJECT
public:
    DevAudioThread();
    ~DevAudioThread() override;

    // 0 when stored; -1 for a null device.
    int bindDevice(const QSharedPointer<WyvNetDevice>& device);

public slots:
    void receiveInputData(QByteArray data) override;
    void startTalk() override;
    void stopTalk() override;

private:
    QSharedPointer<WyvNetDevice> device_;
};
