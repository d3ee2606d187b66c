/*
 * Wraps one named D-Bus connection that can own the login manager's name and raise its
 * PrepareForSleep signal. The senders return once the message is queued, so a caller that needs it
 * routed follows them with roundTrip().
 */
#include "fakelogin1.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <atomic>

namespace fake_login1 {

namespace {

QString nextConnectionName()
{
    // Qt hands back the existing connection when a name is reused, so a manager and an impostor in
    // one process need different names.
    static std::atomic<int> counter{0};
    return QStringLiteral("fake-login1-%1").arg(++counter);
}

QDBusMessage sleepSignal()
{
    return QDBusMessage::createSignal(QLatin1String(kPath), QLatin1String(kInterface),
                                      QStringLiteral("PrepareForSleep"));
}

}  // namespace

FakeLogin1::FakeLogin1(const QString &busAddress, Role role)
    : connectionName(nextConnectionName()),
      connection(QDBusConnection::connectToBus(busAddress, connectionName))
{
    ready = connection.isConnected();
    if (ready && role == Role::Manager) {
        // Registration fails while another connection owns the name, which leaves isReady() false.
        ready = connection.registerService(QLatin1String(kService));
    }
}

FakeLogin1::~FakeLogin1()
{
    QDBusConnection::disconnectFromBus(connectionName);
}

bool FakeLogin1::prepareForSleep(bool start)
{
    QDBusMessage message = sleepSignal();
    message << start;
    return connection.send(message);
}

bool FakeLogin1::prepareForSleepWithText(const QString &text)
{
    QDBusMessage message = sleepSignal();
    message << text;
    return connection.send(message);
}

bool FakeLogin1::prepareForSleepWithoutArguments()
{
    return connection.send(sleepSignal());
}

bool FakeLogin1::roundTrip()
{
    return connection.interface()->isServiceRegistered(QLatin1String(kService)).isValid();
}

}  // namespace fake_login1
