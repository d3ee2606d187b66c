#ifndef STOPSIGNALS_H
#define STOPSIGNALS_H

// Stop signals (SIGTERM, SIGINT, SIGHUP by default) reach a program as a Qt
// signal on the GUI thread, so that it can end in order (the watchdog takes
// its client along, the client closes through aboutToQuit): the handler
// only writes the signal's number to a pipe that a socket notifier reads.
// One object at a time; the default actions come back when it goes.

#include <QObject>

#include <initializer_list>
#include <vector>

#include "varnel_global.h"

class QSocketNotifier;

class VARNEL_EXPORT StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    StopSignals(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~StopSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void stopRequested(int signalNumber);

private:
    void onReadable();

    std::vector<int> m_signals;
    QSocketNotifier *m_notifier = nullptr;
};

#endif  // STOPSIGNALS_H
