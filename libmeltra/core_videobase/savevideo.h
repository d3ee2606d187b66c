#pragma once
// Auxiliary writer of raw planar YUV 4:2:0 pictures (type 1): the luma plane
// and two quarter-size chroma planes per picture. Nothing in the system
// creates it; it belongs to the writer set.
#include <QByteArray>
#include <QList>

#include <condition_variable>

#include "core_videobase/abstractsavethread.h"
#include "meltra_global.h"

enum SaveVideoType {
    SaveVideoType_None = 0,
    SaveVideoType_Yuv = 1,
};

class MELTRA_EXPORT SaveVideo : public AbstractSaveThread {
    Q_OBJECT

public:
    explicit SaveVideo(QObject* parent = nullptr);
    ~SaveVideo() override;

    // Opens the file, truncating it.
    bool init() override;

public slots:
    void save() override;
    void save(const QByteArray& dataY, const QByteArray& dataU, const QByteArray& dataV);
    void close() override;
    void setPara(SaveVideoType saveVideoType, int videoWidth, int videoHeight, int frameRate);
    // Ignored unless open and not paused; copies width x height bytes of Y
    // and a quarter of that of U and of V.
    void write(quint8* dataY, quint8* dataU, quint8* dataV);

protected:
    void wakeSave() override;
    // As SaveAudio's: on, and nothing in the system turns it off.
    static bool directWrite;
    // Queued and not yet written.
    int pendingCount();

private:
    QList<QByteArray> pendingY_, pendingU_, pendingV_;
    std::condition_variable pendingChanged_;
};
