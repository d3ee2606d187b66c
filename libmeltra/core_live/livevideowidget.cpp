#include "core_live/livevideowidget.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QResizeEvent>

#include "core_audio/devaudiothread.h"
#include "core_facade/wyvnetdevice.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "core_video/deviceinterface.h"
#include "core_videobase/abstractvideothread.h"
#include "core_videobase/previewreference.h"
#include "core_videobase/recordfilelayout.h"
#include "meltralog.h"

namespace {
const char* const kTag = "(lvvdwgt)";

using T = AbstractVideoThread;
using W = AbstractVideoWidget;
const auto kUnique = Qt::UniqueConnection;
const auto kBlocking = static_cast<Qt::ConnectionType>(Qt::BlockingQueuedConnection | Qt::UniqueConnection);

}  // namespace

LiveVideoWidget::LiveVideoWidget(WyvTransportProtocol transport, QWidget* parent)
    : LiveVideoWidget(*DevLiveThrSetManager::Instance(), transport, parent) {}

LiveVideoWidget::LiveVideoWidget(DevLiveThrSetManager& liveSets, WyvTransportProtocol transport, QWidget* parent)
    : AbstractVideoWidget(parent), transport(transport), liveSets_(liveSets) {}

// Destroying the widget lets go of its pointers; closing it is what stops.
LiveVideoWidget::~LiveVideoWidget() = default;

int LiveVideoWidget::stream2Index(int stream) const {
    if (device.isNull()) return 0;
    return stream + device->getStreamCountPerChannel() * channel;
}

bool LiveVideoWidget::validIndex(int index) const {
    const int count = static_cast<int>(channelThreads.size());
    if (index < 0 || index >= count) {
        MELTRA_ERROR(kTag) << QStringLiteral("invalid param (%1:%2)").arg(index).arg(count);
        return false;
    }
    if (!channelThreads[static_cast<size_t>(index)]) {
        MELTRA_ERROR(kTag) << QStringLiteral("invalid param (%1)").arg(index);
        return false;
    }
    return true;
}

int LiveVideoWidget::indexOfThread(const void* thread) const {
    if (!thread) return -1;
    for (size_t i = 0; i < channelThreads.size(); ++i) {
        if (channelThreads[i].data() == thread) return static_cast<int>(i);
    }
    return -1;
}

AbstractVideoThread* LiveVideoWidget::shownThread() const { return qobject_cast<AbstractVideoThread*>(videoThread); }

// ---- init, start, stop ----

bool LiveVideoWidget::init(const QSharedPointer<WyvNetDevice>& dev, int ch, int mask) {
    if (dev.isNull() || mask == 0) {
        MELTRA_ERROR(kTag) << QString::asprintf("init invalid param (%p:%d)", static_cast<void*>(dev.data()), mask);
        return false;
    }
    device = dev;
    channel = ch;
    if (mask != -1) {
        streamMask = mask;
    } else {
        const int perChannel = dev->getStreamCountPerChannel();
        // 31 bits at most: the mask is an int.
        for (int i = 0; i < perChannel && i < 31; ++i) streamMask |= 1 << i;
    }
    initialised = true;
    return true;
}

bool LiveVideoWidget::initVideoThrSet(const QSharedPointer<WyvNetDevice>& dev) {
    threadSet = liveSets_.getVideoThreadSet(dev);
    if (threadSet.isNull()) threadSet = liveSets_.newVideoThreadSet(dev, transport);
    return !threadSet.isNull();
}

void LiveVideoWidget::releaseVideoThrSet(const QSharedPointer<WyvNetDevice>& dev) {
    if (threadSet && threadSet->referenceCount() <= 0) liveSets_.releaseVideoThreadSet(dev);
}

bool LiveVideoWidget::start() {
    if (!initialised) {
        MELTRA_ERROR(kTag) << QStringLiteral("start not inited");
        return false;
    }
    if (startedFlag) return true;
    initWidgetHandle();

    if (!initVideoThrSet(device)) {
        MELTRA_ERROR(kTag) << QStringLiteral("init video thr set fail");
        return false;
    }
    channelThreads = threadSet->getChannelThreads();
    const int streamCount = device->getStreamCount();
    if (channelThreads.empty() || static_cast<int>(channelThreads.size()) != streamCount) {
        if (channelThreads.empty())
            MELTRA_ERROR(kTag) << QStringLiteral("no thread ");
        else
            MELTRA_ERROR(kTag) << QStringLiteral("param mismatch (%1:%2)").arg(channelThreads.size()).arg(streamCount);
        releaseVideoThrSet(device);
        threadSet.clear();
        channelThreads.clear();
        return false;
    }

    streamStates.assign(static_cast<size_t>(streamCount), StreamState());
    const int perChannel = device->getStreamCountPerChannel();
    if (channel >= 0 && channel < device->getChannelCount()) {
        for (int i = 0; i < perChannel && i < 31; ++i) {
            if (!(streamMask & (1 << i))) continue;
            const int d = stream2Index(i);
            if (d < 0 || d >= streamCount) continue;
            streamStates[static_cast<size_t>(d)].selected = true;
            AbstractVideoThread* thread = channelThreads[static_cast<size_t>(d)].data();
            if (!thread) continue;

            connectBaseSignalSlots(d);
            thread->isOwned() = true;
            thread->setVideoMode(widgetPara.videoMode);
            thread->setHardware(videoPara.hardware);

            if (thread->isRunning()) {
                streamStates[static_cast<size_t>(d)].threadStarted = true;
                if (thread->getIsOk()) {
                    // Called directly there is no sender: the picture is
                    // prepared but no stream is marked as playing.
                    receivePlayStart(0);
                    emit sig_receivePlayStart(0);
                    QMetaObject::invokeMethod(thread, "receiveSizeChanged", Qt::DirectConnection);
                    QMetaObject::invokeMethod(thread, "receiveDuration", Qt::DirectConnection,
                                              Q_ARG(qlonglong, thread->getDuration()));
                }
                handleThrStarted(thread);
            } else {
                thread->setReadTimeout(videoPara.readTimeout);
                thread->setConnectTimeout(videoPara.connectTimeout);
                if (auto* withDevice = dynamic_cast<DeviceInterface*>(thread)) withDevice->setStreamChannel(channel, i);
                thread->play();
            }
        }
    }

    startAudioThread();
    const int recordIndex = stream2Index(0);
    recordThread = recordIndex >= 0 && recordIndex < streamCount ? channelThreads[static_cast<size_t>(recordIndex)].data()
                                                                 : nullptr;
    startedFlag = true;
    return true;
}

void LiveVideoWidget::stop(bool force) {
    if (!startedFlag) return;
    // No picture reaches the widget after it stopped, however late it was decoded.
    frameHandOff.detach();
    // Before any thread is told to stop: a thread ending its stream reports
    // that through a blocking call to this widget, which would wait for ever
    // once this thread waits for it. The widget reports the finish itself.
    for (size_t i = 0; i < channelThreads.size(); ++i) disconnectBaseSignalSlots(static_cast<int>(i));
    // A blocking call posted just before its connection went (a play start
    // from a stream that has just opened) still holds its thread; served
    // here, before the finish below, so that a wait for the thread on this
    // widget's thread (a set taken down by its caller) can end.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    for (size_t i = 0; i < channelThreads.size(); ++i) {
        AbstractVideoThread* thread = channelThreads[i].data();
        if (thread) {
            // Preview reference and stream connections stay; frames from the
            // thread are dropped once it is no longer the shown one.
            if (i < streamStates.size()) streamStates[i].previewing = false;
            thread->isOwned() = false;
            if (force) {
                thread->stop();
            } else if (thread->referenceCount() > 0) {
                // Others (scheduled recording) still use it: ended for this widget only.
                handleThrFinished(thread);
            } else {
                thread->stop();
            }
            receivePlayFinsh(thread);
        }
    }

    if (threadSet) {
        if (threadSet->referenceCount() < 1) liveSets_.releaseVideoThreadSet(threadSet->getDevPtr());
        threadSet.clear();
    }
    stopAudioThread();
    channelThreads.clear();
    videoThread = nullptr;
    recordThread = nullptr;
    startedFlag = false;
}

void LiveVideoWidget::closeEvent(QCloseEvent* event) {
    stop(false);
    AbstractVideoWidget::closeEvent(event);
}

// ---- the shown stream ----

void LiveVideoWidget::playStart(int stream) {
    if (!startedFlag) {
        MELTRA_ERROR(kTag) << QStringLiteral("play not started");
        return;
    }
    const int d = stream2Index(stream);
    if (d < 0 || d >= static_cast<int>(channelThreads.size())) return;
    AbstractVideoThread* thread = channelThreads[static_cast<size_t>(d)].data();
    if (!thread) return;
    videoThread = thread;
    StreamState& state = streamStates[static_cast<size_t>(d)];
    if (!state.previewing) {
        MELTRA_INFO(kTag) << QStringLiteral("%1:%2 --> start preview").arg(device->getDebugTitle()).arg(d);
        connectStreamSignalSlots(d);
        ++thread->previewRef();
        state.previewing = true;
        resizeEvent(nullptr);
    }
}

void LiveVideoWidget::playStop(bool clearPicture) {
    const int i = indexOfThread(videoThread);
    if (videoThread && i >= 0) {
        videoThread = nullptr;
        StreamState& state = streamStates[static_cast<size_t>(i)];
        if (state.previewing) {
            MELTRA_INFO(kTag) << QStringLiteral("%1:%2 --> stop preview").arg(device->getDebugTitle()).arg(i);
            lowerPreviewRefIfAboveZero(channelThreads[static_cast<size_t>(i)]->previewRef());
            state.previewing = false;
            disconnectStreamSignalSlots(i);
        }
    }
    setDigitalZoom(false);
    if (clearPicture) clear();
}

void LiveVideoWidget::replay(int stream) {
    const int d = stream2Index(stream);
    if (d >= static_cast<int>(channelThreads.size())) return;
    if (d >= 0 && videoThread && channelThreads[static_cast<size_t>(d)].data() == videoThread) {
        playStart(stream);
    } else {
        playStop(false);
        playStart(stream);
    }
    QCoreApplication::postEvent(this, new QResizeEvent(size(), size()));
}

// ---- connections ----

void LiveVideoWidget::connectBaseSignalSlots(int index) {
    if (!validIndex(index)) return;
    AbstractVideoThread* thread = channelThreads[static_cast<size_t>(index)].data();
    connect(thread, &QThread::started, this, &LiveVideoWidget::started, kUnique);
    connect(thread, &QThread::finished, this, &LiveVideoWidget::finished, kUnique);
    connect(thread, &T::receivePlayStart, this, &LiveVideoWidget::receivePlayStart, kBlocking);
    connect(thread, &T::receivePlayFinsh, this, &LiveVideoWidget::receivePlayFinsh, kBlocking);
    connect(thread, &T::sig_decoderDestroyed, this, &W::onDecoderDestroyed, kBlocking);
    connect(thread, &T::sig_connExceedMax, this, &W::sig_connExceedMax, kUnique);
    connect(thread, &T::receiveAudioFormat, this, &W::openAudioOutput, kUnique);
    connect(thread, &T::receiveAudio, this, &W::playAudio, kUnique);
}

void LiveVideoWidget::disconnectBaseSignalSlots(int index) {
    if (!validIndex(index)) return;
    AbstractVideoThread* thread = channelThreads[static_cast<size_t>(index)].data();
    // QThread::finished stays: a thread that stop() asked to end reports its
    // end later through it.
    disconnect(thread, &QThread::started, this, &LiveVideoWidget::started);
    disconnect(thread, &T::receivePlayStart, this, &LiveVideoWidget::receivePlayStart);
    disconnect(thread, &T::receivePlayFinsh, this, &LiveVideoWidget::receivePlayFinsh);
    disconnect(thread, &T::sig_decoderDestroyed, this, &W::onDecoderDestroyed);
    disconnect(thread, &T::sig_connExceedMax, this, &W::sig_connExceedMax);
    disconnect(thread, &T::receiveAudioFormat, this, &W::openAudioOutput);
    disconnect(thread, &T::receiveAudio, this, &W::playAudio);
}

void LiveVideoWidget::connectStreamSignalSlots(int index) {
    if (!validIndex(index)) return;
    AbstractVideoThread* thread = channelThreads[static_cast<size_t>(index)].data();
    connect(thread, &T::snapImage, this, &W::snapImage, kUnique);
    frameHandOff.attach(thread, this);
    connect(thread, &T::receiveSizeChanged, this, &W::receiveSizeChanged);
    connect(thread, &T::sig_updateCodecRender, this, &W::onUpdateCodecRender, kBlocking);
    connect(thread, &T::receiveRenderStart, this, &W::receiveRenderStart, kBlocking);
    streamConnected = true;
}

void LiveVideoWidget::disconnectStreamSignalSlots(int index) {
    if (!validIndex(index)) return;
    AbstractVideoThread* thread = channelThreads[static_cast<size_t>(index)].data();
    streamConnected = false;
    image = QImage();
    disconnect(thread, &T::snapImage, this, &W::snapImage);
    frameHandOff.detach();
    disconnect(thread, &T::receiveSizeChanged, this, &W::receiveSizeChanged);
    disconnect(thread, &T::sig_updateCodecRender, this, &W::onUpdateCodecRender);
    disconnect(thread, &T::receiveRenderStart, this, &W::receiveRenderStart);
}

// ---- start and end of the streams ----

void LiveVideoWidget::started() { handleThrStarted(sender()); }

void LiveVideoWidget::finished() { handleThrFinished(sender()); }

void LiveVideoWidget::handleThrStarted(void* thread) {
    const int index = indexOfThread(thread);
    if (index >= 0 && static_cast<size_t>(index) < streamStates.size())
        streamStates[static_cast<size_t>(index)].threadStarted = true;
    for (const StreamState& state : streamStates) {
        if (state.selected && !state.threadStarted) return;
    }
    AbstractVideoWidget::started();
}

void LiveVideoWidget::handleThrFinished(void* thread) {
    const int index = indexOfThread(thread);
    if (index >= 0 && static_cast<size_t>(index) < streamStates.size())
        streamStates[static_cast<size_t>(index)].threadStarted = false;
    AbstractVideoWidget::finished();
}

void LiveVideoWidget::receivePlayStart(int) {
    bool anyPlaying = false;
    for (const StreamState& state : streamStates) anyPlaying |= state.selected && state.playing;
    if (!anyPlaying) AbstractVideoWidget::receivePlayStart(0);

    const int index = indexOfThread(sender());
    if (index < 0 || static_cast<size_t>(index) >= streamStates.size()) return;
    StreamState& mine = streamStates[static_cast<size_t>(index)];
    mine.playing = true;
    mine.threadStarted = true;
    for (const StreamState& state : streamStates) {
        if (state.selected && !state.playing) return;
    }
    emit sig_receivePlayStart(0);
}

void LiveVideoWidget::receivePlayFinsh(QObject* thread) {
    const int index = indexOfThread(thread);
    if (index >= 0 && static_cast<size_t>(index) < streamStates.size())
        streamStates[static_cast<size_t>(index)].playing = false;
    clear();
    for (const StreamState& state : streamStates) {
        if (state.playing) return;
    }
    AbstractVideoWidget::receivePlayFinsh(thread);
}

// ---- queries ----

bool LiveVideoWidget::isOpenStreamTimeout() const {
    AbstractVideoThread* thread = shownThread();
    return thread ? thread->isOpenTimeout() : false;
}

bool LiveVideoWidget::isReadStreamTimeout() const {
    AbstractVideoThread* thread = shownThread();
    return thread ? thread->isReadTimeout() : true;
}

bool LiveVideoWidget::isStreamExceedMax() const {
    auto* withDevice = dynamic_cast<DeviceInterface*>(shownThread());
    return withDevice ? withDevice->isStreamExceedMax() : false;
}

// ---- snapshot, audio, talk ----

bool LiveVideoWidget::snap(const QString& path, bool preview) {
    AbstractVideoThread* thread = shownThread();
    if (!thread) {
        MELTRA_WARNING(kTag) << QStringLiteral("snapshot of channel %1 refused: no stream shown").arg(channel);
        return false;
    }
    thread->snap(RecordFileLayout::liveSnapName(path, channel));
    thread->setSnapPreview(preview);
    return true;
}

void LiveVideoWidget::startAudioThread() {
    if (device.isNull()) return;
    auto* audio = new DevAudioThread();
    audioThread.reset(audio);
    audio->bindDevice(device);
    connect(audio, &AudioThread::sig_startTalkDeviceBusy, this, &W::sig_startTalkDeviceBusy, kUnique);
    connect(audio, &AudioThread::sig_startTalkError, this, &W::sig_startTalkError, kUnique);
    audio->start();
}

void LiveVideoWidget::stopAudioThread() {
    if (audioThread) audioThread->stop();
}

void LiveVideoWidget::talkStart() {
    if (!audioThread) return;
    talking = true;
    QMetaObject::invokeMethod(audioThread.data(), "startTalk", Qt::QueuedConnection);
}

void LiveVideoWidget::talkStop() {
    if (!talking || !audioThread) return;
    talking = false;
    QMetaObject::invokeMethod(audioThread.data(), "stopTalk", Qt::QueuedConnection);
}
