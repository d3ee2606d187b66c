/*
 * Appends each picture to a file as its Y, U and V planes in turn, with no header or separator, so
 * a reader must know the picture size. write() copies the planes using the size from setPara(),
 * then saves them on the caller's thread or queues them for the parameterless save(). Both paths
 * end in the three-plane save().
 */
#include "core_videobase/savevideo.h"

#include "meltralog.h"

namespace {

const char* const tag = "(abssthr)";

constexpr int kIdleWaitMs = 10;

}  // namespace

bool SaveVideo::directWrite = true;

SaveVideo::SaveVideo(QObject* parent) : AbstractSaveThread(parent) {}

// Stops while this class's overrides and queues still exist.
SaveVideo::~SaveVideo() { stop(); }

bool SaveVideo::init() {
    {
        std::lock_guard<std::mutex> lock(bufferMutex);
        pendingY_.clear();
        pendingU_.clear();
        pendingV_.clear();
    }
    file.setFileName(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        MELTRA_ERROR(tag) << QStringLiteral("%1 --> open file err %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

void SaveVideo::setPara(SaveVideoType type, int width, int height, int rate) {
    saveVideoType = type;
    videoWidth = width;
    videoHeight = height;
    frameRate = rate;
}

void SaveVideo::write(quint8* dataY, quint8* dataU, quint8* dataV) {
    if (!isOpen || isPause || dataY == nullptr || dataU == nullptr || dataV == nullptr) return;
    if (videoWidth <= 0 || videoHeight <= 0) return;
    // A 640 x 480 picture takes 307200 bytes of Y and 76800 each of U and V, 460800 in all.
    const int lumaSize = videoWidth * videoHeight;
    const QByteArray y(reinterpret_cast<const char*>(dataY), lumaSize);
    const QByteArray u(reinterpret_cast<const char*>(dataU), lumaSize / 4);
    const QByteArray v(reinterpret_cast<const char*>(dataV), lumaSize / 4);
    if (directWrite) {
        save(y, u, v);
        return;
    }
    std::lock_guard<std::mutex> lock(bufferMutex);
    // The three lists grow and shrink together under one lock, so the same position in each
    // belongs to the same picture. Touching one alone would mix planes of different pictures.
    pendingY_.append(y);
    pendingU_.append(u);
    pendingV_.append(v);
    pendingChanged_.notify_one();
}

void SaveVideo::save() {
    QByteArray y, u, v;
    {
        std::unique_lock<std::mutex> lock(bufferMutex);
        if (pendingY_.isEmpty())
            pendingChanged_.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs),
                                     [this] { return !pendingY_.isEmpty() || stopped; });
        // Testing the Y list is enough for all three, as they have equal lengths.
        if (pendingY_.isEmpty()) return;
        y = pendingY_.takeFirst();
        u = pendingU_.takeFirst();
        v = pendingV_.takeFirst();
    }
    save(y, u, v);
}

void SaveVideo::save(const QByteArray& dataY, const QByteArray& dataU, const QByteArray& dataV) {
    // With another type the picture is dropped silently, even though write() accepted it.
    if (saveVideoType != SaveVideoType_Yuv) return;
    file.write(dataY);
    file.write(dataU);
    file.write(dataV);
}

void SaveVideo::wakeSave() {
    std::lock_guard<std::mutex> lock(bufferMutex);
    pendingChanged_.notify_all();
}

int SaveVideo::pendingCount() {
    std::lock_guard<std::mutex> lock(bufferMutex);
    return pendingY_.size();
}

void SaveVideo::close() {
    {
        // Pictures not yet taken from the queue are discarded, not written.
        std::lock_guard<std::mutex> lock(bufferMutex);
        pendingY_.clear();
        pendingU_.clear();
        pendingV_.clear();
    }
    file.close();
}
