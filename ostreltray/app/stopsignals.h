#ifndef STOPSIGNALS_H
#define STOPSIGNALS_H

// SIGTERM, SIGINT and SIGHUP reach the watchdog as a Qt signal on the GUI
// thread, so that it can take its client along before it ends: the handler
// only writes the signal's number to a pipe that a socket notifier reads.
// One object at a time; the default actions come back when it goes.

#include <QObject>

class QSocketNotifier;

class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void stopRequested(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};

#endif  // STOPSIGNALS_H
