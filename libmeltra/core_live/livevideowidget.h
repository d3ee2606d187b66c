#pragma once
// LiveVideoWidget: shows the live streams of one channel of one device. It
// owns none of its source threads: it takes them from the device's shared
// thread set (which the recording schedule may use at the same time), marks
// and counts its use of them and releases the set once nobody uses it, so a
// camera stream runs once however many users it has. Drawing, OSD, zoom,
// banner and the audio forwarding are the base's.
//
// GUI thread only. Play start, play end, decoder end, codec change and
// render start arrive over blocking queued connections, so a source or
// decode thread waits until this widget has handled them; pictures come
// through the widget's hand-off, which never holds the decode thread up.
#include <QSharedPointer>
#include <QVector>

#include <atomic>
#include <vector>

#include "core_base/devicevaluetypes.h"
#include "core_live/videothrmux/devlivethrset.h"
#include "core_videobase/abstractvideowidget.h"
#include "meltra_global.h"

class DevLiveThrSetManager;
class WyvNetDevice;

class MELTRA_EXPORT LiveVideoWidget : public AbstractVideoWidget {
    Q_OBJECT

public:
    // Takes its thread sets from the default runtime's manager.
    explicit LiveVideoWidget(WyvTransportProtocol transport = TransTolvan, QWidget* parent = nullptr);
    // Takes its thread sets from `liveSets` (a runtime's manager), which
    // outlives the widget.
    LiveVideoWidget(DevLiveThrSetManager& liveSets, WyvTransportProtocol transport, QWidget* parent = nullptr);
    ~LiveVideoWidget() override;

    // streamMask -1 selects every stream of the channel.
    bool init(const QSharedPointer<WyvNetDevice>& device, int channel, int streamMask);
    bool start();
    void stop(bool force);

    bool isOpenStreamTimeout() const;
    bool isReadStreamTimeout() const;
    bool isStreamExceedMax() const;

    virtual void playStart(int stream);
    virtual void playStop(bool clear);
    // Switches the displayed stream (main and sub stream).
    virtual void replay(int stream);

    void startAudioThread() override;
    void stopAudioThread() override;

public slots:
    bool snap(const QString& path = QString(), bool preview = false) override;
    void talkStart() override;
    void talkStop() override;
    void started() override;
    void finished() override;
    void receivePlayStart(int time) override;
    void receivePlayFinsh(QObject* thread) override;

protected:
    void closeEvent(QCloseEvent* event) override;

    struct StreamState {
        bool selected = false;       // its bit is in the mask
        bool threadStarted = false;  // its thread runs
        bool playing = false;        // its thread reported play start
        bool previewing = false;     // its frame signals reach this widget
    };

    std::atomic<bool> initialised{false};
    std::atomic<bool> startedFlag{false};
    std::atomic<bool> talking{false};
    WyvTransportProtocol transport;
    int streamMask = -1;
    QSharedPointer<WyvNetDevice> device;
    int channel = 0;
    QSharedPointer<DevLiveThrSet> threadSet;
    std::vector<StreamState> streamStates;
    std::vector<QSharedPointer<AbstractVideoThread>> channelThreads;

private:
    bool validIndex(int index) const;
    void connectBaseSignalSlots(int index);
    void disconnectBaseSignalSlots(int index);
    void connectStreamSignalSlots(int index);
    void disconnectStreamSignalSlots(int index);
    void handleThrStarted(void* thread);
    void handleThrFinished(void* thread);
    bool initVideoThrSet(const QSharedPointer<WyvNetDevice>& dev);
    void releaseVideoThrSet(const QSharedPointer<WyvNetDevice>& dev);
    int stream2Index(int stream) const;
    // Index of the thread among the channel threads, -1 when not one of them.
    int indexOfThread(const void* thread) const;
    AbstractVideoThread* shownThread() const;

    DevLiveThrSetManager& liveSets_;
};
