#pragma once
// What the three live source threads of device streams share: a
// PvProtoVideoThread reading one channel and stream of a bound WyvNetDevice.
// The Drevik, Tolvan and cloud threads differ only in how they check the
// connection, start, stop and re-request the stream and in their texts;
// each names its way in a Profile.
#include <QString>

#include "core_base/devicevaluetypes.h"
#include "core_video/deviceinterface.h"
#include "core_video/pvprotovideothread.h"
#include "core_videobase/recordfilelayout.h"
#include "meltra_global.h"

class MELTRA_EXPORT DeviceLiveThread : public PvProtoVideoThread, public DeviceInterface {
    Q_OBJECT

public:
    struct Profile {
        const char* tag;                  // "(dklvthr)"
        const char* objectName;           // the class name
        bool titleFromDevice;             // the device's own debug title instead of "ip:stream"
        bool pollsStreamStatus;           // the stream's own connection instead of the device's
        const char* notConnectedText;     // %1 title (or address), %2 the last status
        bool notConnectedByAddress;       // %1 is the device's address
        bool startAsksForKeyFrame;        // Tolvan's media start
        bool switchesOffWhenDisconnected; // closeVideo switches transmission off in any case
        const char* readTimeoutText;      // %1 title, %2 ms
        const char* readErrorText;        // %1 title, %2 result
        bool iFrameErrorWithoutTitle;     // "request i frame err " and the code
        RecordFileLayout::RenameReport renameReport;
    };

    DeviceLiveThread(const Profile& profile, QObject* parent);

    void setMP4FileName(RecordType type) override;
    void renameMP4File(RecordType type) override;
    QString getDebugTitle() override;
    void handlePreviewClose() override;
    bool initInput() override;
    bool checkConnect() override;
    int readFrame(AVPacket*& packet, int timeoutMs) override;
    int requestIFrame() override;
    int getLatestRecordCodec(WyvVideoEncPara& video, WyvAudioEncPara& audio, uint32_t& codecTag) override;

public slots:
    // Ends the loop and wakes a read waiting on an empty queue.
    void stop() override;
    void closeVideo() override;

protected:
    // The status checkConnect polls: the device's connection, or for Tolvan
    // the stream's own.
    virtual WyvChannelStatus pollStatus();
    // False, with "dev is null", when no device is bound.
    bool hasDevice() const;
    void logDeviceMissing() const;

    const Profile& profile_;
};
