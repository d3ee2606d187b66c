#pragma once
// Download of a Drevik camera's stored recording: reads the device's download
// queue of one playback channel and writes it into MP4 files, a new file on
// the key frame where the stream's description changes (size, codec, a new
// file id) or the save interval has passed in stream time. Files are opened
// from the description the device stored, and named by RecordFileLayout.
#include <QSharedPointer>

#include "core_base/devicerecords.h"
#include "core_videobase/frameheadercheck.h"
#include "core_videobase/abstractvideodlthread.h"
#include "meltra_global.h"

class WyvNetDevice;

class MELTRA_EXPORT DrevikVodDLThread : public AbstractVideoDLThread {
    Q_OBJECT

public:
    explicit DrevikVodDLThread(QObject* parent = nullptr);
    // Stops a running download (waking its device read) and waits for it.
    ~DrevikVodDLThread() override;

    // False, with "dev is null", for a null device.
    bool bindDevice(const QSharedPointer<WyvNetDevice>& device, unsigned channel);

    void stopDL() override;
    void initOption() override;
    void makeSaveSubDir() override;
    bool beforeDownload() override;
    void afterDownload() override;
    int readFrame(AVPacket*& pkt, int timeoutMs) override;
    int handleSaveMP4(AVPacket* pkt) override;

    // Whether the device's current description asks for a new file.
    bool isCodecChanged();
    // Fetches the device's description into the stored one; a failed fetch
    // keeps what is stored.
    void saveSdpToLocal();
    // "yyyyMMddTHHmmss" of a stream stamp.
    static QString ptsToString(qint64 stamp);
    // Closing step of the current file: its final name.
    void renameSaveFile();

    VodSdp storedSdp() const { return sdp_; }

private:
    QString debugTitle() const;
    // Opens the next file on the key frame stamped `stamp`; false when no
    // usable video description is known or the file could not be created.
    bool openFile(int64_t stamp);

    QSharedPointer<WyvNetDevice> device_;
    unsigned channel_ = 0;
    VodSdp sdp_;
    QString fileName_;
    // The last video stamp written into the current file: its end stamp. The
    // key frame that splits belongs to the next file.
    int64_t fileEndPts_ = 0;
    FrameHeaderGate gate_;
};
