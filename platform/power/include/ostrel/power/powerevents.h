#ifndef OSTREL_POWER_POWEREVENTS_H
#define OSTREL_POWER_POWEREVENTS_H

// The system going to sleep and waking up, as the login manager announces
// them on the system bus: PrepareForSleep(true) before a suspend,
// PrepareForSleep(false) after the resume. Only that signal, with exactly one
// boolean, from the current owner of the manager's name counts; anything
// else on that name is dropped.

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;

class PowerEvents : public QObject
{
    Q_OBJECT

public:
    // An empty address listens on the system bus; tests name a private one.
    explicit PowerEvents(const QString &busAddress = QString(), QObject *parent = nullptr);
    ~PowerEvents() override;

    // False when the bus could not be reached or the match not be set up;
    // the program then runs on without the notices.
    bool isListening() const { return listening; }

signals:
    void suspending();
    void resuming();

private slots:
    void onPrepareForSleep(const QDBusMessage &message);

private:
    QString connectionName;  // empty for the shared system-bus connection
    QDBusConnection connection;
    bool listening = false;
};

#endif  // OSTREL_POWER_POWEREVENTS_H
