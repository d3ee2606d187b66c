#pragma once
// StandardVideoWidget: a video widget that owns exactly one source thread for
// its whole play time. A subclass makes and configures the thread
// (createVideoThread) and lets it go (releaseVideoThread); this class wires
// the thread's signals to the widget, starts it, hands play controls to it
// and, when the thread ends by itself or on stop, unwires, releases and
// clears everything.
//
// Everything runs on the GUI thread. Pictures come through the widget's
// hand-off and never hold the thread up; play start and end, decoder end,
// codec change and render start come over blocking queued connections, so
// those are delivered before the GUI thread waits for the thread to end.
#include <QDateTime>

#include <atomic>

#include "core_videobase/abstractvideowidget.h"
#include "meltra_global.h"

class MELTRA_EXPORT StandardVideoWidget : public AbstractVideoWidget {
    Q_OBJECT

public:
    explicit StandardVideoWidget(QWidget* parent = nullptr);
    ~StandardVideoWidget() override;

    // ---- Virtual operations; their order is part of the interface. ----
    // True when playing afterwards; a second call while playing changes nothing.
    virtual bool start();
    // Unwires, stops and waits for the thread, then clears; idle does nothing.
    virtual void stop();
    virtual void pause();
    virtual void resume();
    // Handed to the running thread by slot name.
    virtual void seekFile(const QDateTime& time);
    virtual void setSpeed(double speed);
    // Makes (if needed) and configures the video thread; false when it cannot.
    virtual bool createVideoThread() = 0;
    // Lets the video thread go; with stopThread it is stopped and waited for
    // first. The object is deleted once it has finished running.
    virtual void releaseVideoThread(bool stopThread) = 0;

    bool isPlaying() const { return playing; }

signals:
    void receivePosition(qlonglong position);

public slots:
    void receivePlayStart(int time) override;
    // Only the current video thread's end is taken; any other sender is ignored.
    void receivePlayFinsh(QObject* sender) override;
    void doReceivePlayFinsh(QObject* sender);

protected:
    void closeEvent(QCloseEvent* event) override;

    // The widget base's video thread as a source thread; null without one.
    AbstractVideoThread* currentThread() const;

    void connectBaseSignalSlots();
    void connectStreamSignalSlots();
    // Leaves finished, sig_connExceedMax, sig_otherError and receivePosition
    // connected until the thread is deleted.
    void disconnectBaseSignalSlots();
    void disconnectStreamSignalSlots();

    // For a subclass's destructor: unwires a playing thread completely and
    // releases it with a stop, telling nobody. A playing widget deleted
    // without this would delete a thread that may be waiting on the GUI
    // thread inside a blocking call.
    void unwireAndReleaseQuietly();

    std::atomic<bool> playing{false};

private:
    // The steps shared by stop and the thread's own end.
    void finishPlayback(bool stopThread);
    // Delivers the calls the thread already queued to this widget, so none
    // of them keeps the thread waiting while the GUI thread waits for it.
    void deliverQueuedCalls();
    void unwireAll(AbstractVideoThread* thread);

    // Set while the playback is being torn down: a play finish delivered in
    // that time is the same end and is not handled twice.
    bool finishing_ = false;
};
