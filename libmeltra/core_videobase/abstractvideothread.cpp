/*
 * Holds the settings, flags and signals shared by the video source threads; the read loop itself
 * belongs to the derived class. The owner drives it with play, stop, pause, next and snap, which
 * only set flags and wake loopWake, while the loop sleeps in waitWhilePaused and checkOpen waits
 * for isOk. Pictures and sound leave through the set functions, which note the time and emit a
 * signal. closeReset returns an opened thread to its idle state and announces the end once per
 * open.
 */
#include "core_videobase/abstractvideothread.h"

#include <QEvent>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <chrono>

#include "core_videobase/recordfilelayout.h"
#include "meltralog.h"

namespace {

const char* const tag = "(absvthr)";

// The two numbers of "W*H" or "WxH"; empty unless there are exactly two parts.
QStringList sizeParts(const QString& text) {
    // The star is tried first. Text with neither sign comes back whole as a single part, so
    // callers test for a size of 2: "640*480" gives "640" and "480", while "640" gives one part.
    if (text.contains(QLatin1Char('*'))) return text.split(QLatin1Char('*'));
    if (text.contains(QLatin1Char('x'))) return text.split(QLatin1Char('x'));
    return {text};
}

}  // namespace

// Static, so a change applies to all thread objects of the process at once.
bool AbstractVideoThread::debugInfo = true;
bool AbstractVideoThread::sharedData = true;

AbstractVideoThread::AbstractVideoThread(QObject* parent) : QThread(parent), lastTime(QDateTime::currentDateTime()) {
    // Queued connections can carry these enums between threads only once they are registered.
    qRegisterMetaType<RecorderState>("RecorderState");
    qRegisterMetaType<RecordType>("RecordType");
    // The frame signals hand out plane pointers across threads.
    qRegisterMetaType<quint8*>("quint8*");
}

AbstractVideoThread::~AbstractVideoThread() = default;

// ---- Virtual operations ----

QString AbstractVideoThread::getHardware() { return hardware; }

void AbstractVideoThread::setHardware(const QString& value) { hardware = value; }

void AbstractVideoThread::setReadTimeout(int value) { readTimeout = value; }

void AbstractVideoThread::setGeometry() {}

// Waits for the loop to report isOk and stores the outcome in opened, which closeReset later
// depends on. An open sleep time of 250 gives 2 steps and so a limit of 200 ms. If the limit
// passes or a stop comes first, opened takes whatever isOk holds at that moment.
void AbstractVideoThread::checkOpen() {
    if (stopped) {
        opened = isOk.load();
        return;
    }
    // Whole steps of 100 ms; none for a negative open sleep time. A stop
    // wakes the wait at once; any other wake just looks at the flags again.
    const int steps = openSleepTime / 100;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100LL * std::max(0, steps));
    while (!isOk && !stopped) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        loopWake.waitFor([this] { return isOk || stopped; }, left);
    }
    opened = isOk.load();
}

void AbstractVideoThread::setMP4FileName(RecordType) {}

void AbstractVideoThread::renameMP4File(RecordType) {}

void AbstractVideoThread::setVideoMode(const VideoMode& value) { videoMode = value; }

// ---- Stored properties ----

void AbstractVideoThread::setFlag(const QString& value) { flag = value; }

void AbstractVideoThread::updateTime() { lastTime = QDateTime::currentDateTime(); }

QElapsedTimer* AbstractVideoThread::getTimer() { return &timer; }

VideoMode AbstractVideoThread::getVideoMode() const { return videoMode; }

// The text is stored in any case, but width and height change only when it has exactly two parts.
// "1280x720" sets 1280 and 720; "1280" keeps the former numbers, and a part that is not a number
// becomes 0.
void AbstractVideoThread::setVideoSize(const QString& value) {
    videoSize = value;
    const QStringList parts = sizeParts(value);
    if (parts.size() == 2) {
        videoWidth = parts.at(0).toInt();
        videoHeight = parts.at(1).toInt();
    }
}

int AbstractVideoThread::getVideoWidth() const { return videoWidth; }

int AbstractVideoThread::getVideoHeight() const { return videoHeight; }

int AbstractVideoThread::getFrameRate() const { return frameRate; }

void AbstractVideoThread::setFrameRate(int value) { frameRate = value; }

int AbstractVideoThread::getRotate() const { return rotate; }

void AbstractVideoThread::setRotate(int value) { rotate = value; }

bool AbstractVideoThread::getOnlyAudio() const { return onlyAudio; }

QString AbstractVideoThread::getSnapName() const { return snapName; }

void AbstractVideoThread::setSnapName(const QString& value) {
    snapName = value;
    checkPath(value);
}

VideoCore AbstractVideoThread::getVideoCore() const { return videoCore; }

void AbstractVideoThread::setVideoCore(const VideoCore& value) { videoCore = value; }

QString AbstractVideoThread::getVideoUrl() const { return videoUrl; }

void AbstractVideoThread::setVideoUrl(const QString& value) { videoUrl = value; }

QString AbstractVideoThread::getBufferSize() const { return bufferSize; }

void AbstractVideoThread::setBufferSize(const QString& value) { bufferSize = value; }

DecodeType AbstractVideoThread::getDecodeType() const { return decodeType; }

void AbstractVideoThread::setDecodeType(const DecodeType& value) { decodeType = value; }

QString AbstractVideoThread::getTransport() const { return transport; }

void AbstractVideoThread::setTransport(const QString& value) { transport = value; }

int AbstractVideoThread::getCaching() const { return caching; }

void AbstractVideoThread::setCaching(int value) { caching = value; }

bool AbstractVideoThread::getPlayRepeat() const { return playRepeat; }

void AbstractVideoThread::setPlayRepeat(bool value) { playRepeat = value; }

int AbstractVideoThread::getOpenSleepTime() const { return openSleepTime; }

void AbstractVideoThread::setOpenSleepTime(int value) { openSleepTime = value; }

int AbstractVideoThread::getReadTimeout() const { return readTimeout; }

int AbstractVideoThread::getConnectTimeout() const { return connectTimeout; }

void AbstractVideoThread::setConnectTimeout(int value) { connectTimeout = value; }

// ---- Per-RecordType settings ----

int AbstractVideoThread::typeIndex(int type) { return type >= 0 && type < RECORD_TYPE_MAX ? type : -1; }

int AbstractVideoThread::getSaveInterval(int type) const {
    const int i = typeIndex(type);
    return i < 0 ? -1 : saveIntervals.at(i);
}

void AbstractVideoThread::setSaveInterval(int type, int seconds) {
    const int i = typeIndex(type);
    if (i >= 0) saveIntervals[i] = seconds;
}

void AbstractVideoThread::setSavePath(int type, const QString& value) {
    const int i = typeIndex(type);
    if (i >= 0) savePaths[i] = value;
}

void AbstractVideoThread::setSaveAudio(int type, bool value) {
    const int i = typeIndex(type);
    if (i >= 0) saveAudios[i] = value;
}

QString AbstractVideoThread::getFileName(int type) const {
    const int i = typeIndex(type);
    return i < 0 ? QString() : fileNames.at(i);
}

void AbstractVideoThread::setFileName(int type, const QString& value) {
    const int i = typeIndex(type);
    if (i < 0) return;
    fileNames[i] = value;
    checkPath(value);
}

bool AbstractVideoThread::isRecording(int type) const {
    const int i = typeIndex(type);
    return i >= 0 && recording[i];
}

// Only raises the switch; no file is opened here. The switch also counts in referenceCount.
void AbstractVideoThread::recordStart(int type) {
    const int i = typeIndex(type);
    if (i >= 0) recording[i] = true;
}

void AbstractVideoThread::recordStop(int type) {
    const int i = typeIndex(type);
    if (i >= 0) recording[i] = false;
}

QString AbstractVideoThread::getSavePath(int type) const {
    const int i = typeIndex(type);
    return i < 0 ? QString() : savePaths.at(i);
}

bool AbstractVideoThread::getSaveAudio(int type) const {
    const int i = typeIndex(type);
    return i >= 0 && saveAudios.at(i);
}

// Points into this object, so the timer lives as long as the thread object does. The result is
// null for an invalid type.
QElapsedTimer* AbstractVideoThread::getFileTimer(int type) {
    const int i = typeIndex(type);
    return i < 0 ? nullptr : &fileTimers[i];
}

// The key frame mark is cleared even when nothing was open. Clearing opened first makes a second
// call return false without another finish signal. Recording switches, file names and save
// settings are left as they are.
bool AbstractVideoThread::closeReset() {
    keyFrameSeen = false;
    if (!opened) return false;
    opened = false;
    duration = 0;
    position = 0;
    // With both sizes at 0, checkVideoSize ignores reports until a size has been set again.
    videoWidth = 0;
    videoHeight = 0;
    rotate = 0;
    errorCount = 0;
    snapName.clear();
    stopped = false;
    isOk = false;
    isPause = false;
    isSnap = false;
    emit receivePlayFinsh(this);
    return true;
}

// ---- Run state ----

bool AbstractVideoThread::getIsOk() const { return isOk; }

bool AbstractVideoThread::getIsPause() const { return isPause; }

bool AbstractVideoThread::getIsSnap() const { return isSnap; }

bool AbstractVideoThread::isOpenTimeout() const { return openFailures > 0; }

bool AbstractVideoThread::isReadTimeout() const { return readTimedOut; }

void AbstractVideoThread::setSnapPreview(bool value) { snapPreview = value; }

// Hands out the counter itself, so holders raise and lower it in place without a lock.
std::atomic<int>& AbstractVideoThread::previewRef() { return previewReference; }

std::atomic<bool>& AbstractVideoThread::isOwned() { return owned; }

// Two previews and a running manual recording give 3. The parts are read one after another, so the
// sum is not a single snapshot while other threads change them.
int AbstractVideoThread::referenceCount() const {
    return previewReference + (recording[MANUAL_RECORD] ? 1 : 0) + (recording[AUTO_RECORD] ? 1 : 0);
}

void AbstractVideoThread::debug(const QString& head, const QString& msg) { debug(head, msg, videoUrl); }

void AbstractVideoThread::checkPath(const QString& fileName) { RecordFileLayout::makeFolderOf(fileName); }

// Splits "name|size|number": "cam|1280*720|30" gives "cam", "1280x720" and 30. Parts that are
// absent leave the caller's size and number alone, except that a size of "0x0" always becomes
// "640x480". That covers unreadable sizes too: "cam|abc" passes through "0x0". The first part
// exists even for empty text, because split then returns one empty string.
void AbstractVideoThread::checkCameraUrl(const QString& url, QString& name, QString& size, int& number) {
    const QStringList parts = url.split(QLatin1Char('|'));
    name = parts.at(0);
    if (parts.size() > 1) {
        const QStringList wh = sizeParts(parts.at(1));
        size = wh.size() == 2 ? QStringLiteral("%1x%2").arg(wh.at(0).toInt()).arg(wh.at(1).toInt())
                              : QStringLiteral("0x0");
        if (parts.size() > 2) number = parts.at(2).toInt();
    }
    if (size == QLatin1String("0x0")) size = QStringLiteral("640x480");
}

// Reacts only to a change from one known size to another, so the first size has to be set
// elsewhere. With 640x480 stored, 1280x720 is stored and announced, and the same report again does
// nothing.
void AbstractVideoThread::checkVideoSize(int w, int h) {
    if (w < 1 || h < 1 || videoWidth < 1 || videoHeight < 1) return;
    if (w == videoWidth && h == videoHeight) return;
    videoWidth = w;
    videoHeight = h;
    // Called by name with the automatic connection type: at once on the thread this object belongs
    // to, queued from any other, such as its own run.
    QMetaObject::invokeMethod(this, "receiveSizeChanged");
}

// Resizing the watched object only triggers setGeometry; the event itself still goes on to the
// base filter.
bool AbstractVideoThread::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) setGeometry();
    return QThread::eventFilter(watched, event);
}

// ---- Slots ----

void AbstractVideoThread::debug(const QString& head, const QString& msg, const QString& url) {
    Q_UNUSED(head)
    Q_UNUSED(url)
    // Formed and dropped: the text once went to a console that no longer exists.
    if (debugInfo && !flag.isEmpty()) {
        const QString text = QStringLiteral("标识[%1] %2").arg(flag, msg);
        Q_UNUSED(text)
    }
}

void AbstractVideoThread::setImage(const QImage& image) {
    updateTime();
    emit receiveImage(image, 0);
}

// Only the plane pointers travel in the signal, not the pixels, so the planes have to stay valid
// until the receivers have used them. The chroma lines are half as long as the luma line, rounded
// down: 640 gives 320.
void AbstractVideoThread::setYuv(quint8* dataY, quint8* dataU, quint8* dataV, int width, int height) {
    updateTime();
    const uint lineY = static_cast<uint>(width);
    const uint lineUV = static_cast<uint>(width / 2);
    emit receiveFrame(width, height, dataY, dataU, dataV, lineY, lineUV, lineUV);
}

// The bytes are copied into the array, so the caller may reuse its buffer afterwards. Null data or
// a length below 1 still emits the signal, with an empty array.
void AbstractVideoThread::setPcm(const char* data, int len) {
    updateTime();
    // QByteArray would measure a negative length with strlen.
    emit receiveAudio(data != nullptr && len > 0 ? QByteArray(data, len) : QByteArray());
}

void AbstractVideoThread::readMediaInfo() {}

qint64 AbstractVideoThread::getDuration() { return duration; }

qint64 AbstractVideoThread::getPosition() { return position; }

// The base only stores and announces the value; it does not move the source.
void AbstractVideoThread::setPosition(qint64 value) {
    position = value;
    emit receivePosition(value);
}

double AbstractVideoThread::getSpeed() { return 1.0; }

void AbstractVideoThread::setSpeed(double) {}

// With a read time-out set and a running, healthy stream, dropping isOk is all that happens here.
// Otherwise the nearest ancestor of class VideoWidget has its stop invoked by name; without such
// an ancestor the call has no effect.
void AbstractVideoThread::stop2() {
    if (readTimeout > 0 && isOk && isRunning()) {
        isOk = false;
        return;
    }
    for (QObject* ancestor = parent(); ancestor != nullptr; ancestor = ancestor->parent()) {
        if (ancestor->inherits("VideoWidget")) {
            QMetaObject::invokeMethod(ancestor, "stop");
            return;
        }
    }
}

void AbstractVideoThread::play() {
    if (isRunning()) return;
    // The flags are reset before start, so the new loop does not see a stop, pause or snapshot
    // left from the run before.
    stopped = false;
    isPause = false;
    isSnap = false;
    start(QThread::InheritPriority);
}

// Asks the loop to end but does not wait for it. The flags are set before the wake-up, so
// checkOpen and waitWhilePaused find the stop when they look again.
void AbstractVideoThread::stop() {
    if (!isRunning()) return;
    stopped = true;
    isPause = false;
    isSnap = false;
    loopWake.notify();
}

void AbstractVideoThread::pause() {
    if (isRunning()) isPause = true;
    loopWake.notify();
}

void AbstractVideoThread::next() {
    if (isRunning()) isPause = false;
    loopWake.notify();
}

// Returns on next and also on stop, so the loop has to look at stopped before it reads on.
void AbstractVideoThread::waitWhilePaused() {
    loopWake.wait([this] { return !isPause || stopped; });
}

void AbstractVideoThread::snap(const QString& name) {
    // Only previews count here: a thread that merely records takes no snapshot.
    if (previewReference < 1 || !isRunning()) return;
    // Name first: a loop that sees the flag also sees the name.
    snapName = name;
    checkPath(name);
    isSnap = true;
}

// Reads the written snapshot back from disk, so the file has to be complete before this call.
void AbstractVideoThread::snapFinsh() {
    const QImage image(snapName);
    if (image.isNull()) {
        MELTRA_WARNING(tag) << QStringLiteral("%1 --> is null").arg(snapName);
        return;
    }
    // The picture is already in memory, so the PNG can go before the JPEG is written. "a.png"
    // loses 4 characters and becomes "a.jpg", the name the signal then carries.
    if (snapName.endsWith(QLatin1String(".png"))) {
        QFile::remove(snapName);
        snapName.chop(4);
        snapName += QLatin1String(".jpg");
        image.save(snapName, "jpg");
    }
    isSnap = false;
    if (snapPreview) emit snapImage(image, snapName);
}
