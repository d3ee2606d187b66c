#pragma once
// The live source of a device whose streams are RTSP (transport 2): the
// FFmpeg source thread reading its channel and stream's address from the
// bound device. A change of the stream's codec parameters at the device
// restarts it, and its recordings are named like every live thread's.
#include "core_video/deviceinterface.h"
#include "core_video/ffmpegvideothread.h"
#include "meltra_global.h"

class MELTRA_EXPORT FFRtspLiveThread : public FFmpegVideoThread, public DeviceInterface {
    Q_OBJECT

public:
    explicit FFRtspLiveThread(QObject* parent = nullptr);

    void setMP4FileName(RecordType type) override;
    void renameMP4File(RecordType type) override;
    // The address of index channel × streams per channel + stream of the
    // device's list, with its account as plain text: it is encoded once,
    // when the input is opened.
    bool parseVideoUrl() override;
    int getLatestRecordCodec(WyvVideoEncPara& video, WyvAudioEncPara& audio) override;

    // "rtsp://user:password@rest" of a list address whose account is
    // percent-encoded: split at the last "@" of the authority, decoded once.
    static QString plainAccount(const QString& url);

protected:
    const char* logTag() const override;
};
