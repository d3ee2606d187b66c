#pragma once
// What a recording download needs of the MP4 writer it feeds: the download
// base and its derived readers are written against this, and the writer
// itself comes from the factory the derived class hands to the base, so the
// base knows no writer of its own.
#include <QSharedPointer>
#include <QString>

#include <functional>

extern "C" {
#include <libavutil/rational.h>
}

#include "core_base/devicerecords.h"
#include "meltra_global.h"

struct AVPacket;

class MELTRA_EXPORT DownloadWriter {
public:
    virtual ~DownloadWriter();

    virtual void setPara(WyvVideoEncPara vcodecPar, WyvAudioEncPara acodecPar, int readTimeout) = 0;
    virtual void setTimebase(AVRational vTimebase) = 0;
    // Stamps of consecutive files joined into one time line.
    virtual void setJoin(bool enable) = 0;
    virtual void open(const QString& fileName) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Whether the queue has room for one more packet.
    virtual bool hasRoom() const = 0;
    // Takes a reference to the packet's payload; false when refused.
    virtual bool writeData(AVPacket* pkt) = 0;
};

using DownloadWriterFactory = std::function<QSharedPointer<DownloadWriter>()>;
