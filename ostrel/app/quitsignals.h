#ifndef QUITSIGNALS_H
#define QUITSIGNALS_H

// SIGTERM and SIGINT end the event loop in order (stop() runs through
// aboutToQuit), as the watchdog's Quit expects: the handler only writes the
// signal's number to a pipe, and a socket notifier on the GUI thread quits
// the application. One object at a time; the default actions come back when
// it goes.

#include <QObject>

class QSocketNotifier;

class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    bool isInstalled() const { return notifier != nullptr; }
    // A quit was asked for (also before any event loop ran).
    bool quitRequested() const { return requested; }

private:
    void onSignal();

    QSocketNotifier *notifier = nullptr;
    bool requested = false;
};

#endif  // QUITSIGNALS_H
