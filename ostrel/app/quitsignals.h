#ifndef QUITSIGNALS_H
#define QUITSIGNALS_H

// SIGTERM and SIGINT end the event loop in order (stop() runs through
// aboutToQuit), as the watchdog's Quit expects: the toolkit's stop signals
// bring them to the GUI thread, which quits the application. One object at
// a time; the default actions come back when it goes.

#include <QObject>

class StopSignals;

class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    bool isInstalled() const;
    // A quit was asked for (also before any event loop ran).
    bool quitRequested() const { return requested; }

private:
    void onSignal();

    StopSignals *signals_ = nullptr;
    bool requested = false;
};

#endif  // QUITSIGNALS_H
