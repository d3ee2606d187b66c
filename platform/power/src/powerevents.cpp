/*
 * Subscribes to the login manager's sleep signal on D-Bus and passes it on as Qt signals. The
 * constructor picks the shared system bus or opens a private connection and registers the slot;
 * the slot filters the message and emits suspending or resuming; the destructor ends the
 * subscription and closes a private connection.
 */
#include "ostrel/power/powerevents.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <atomic>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");

QString privateConnectionName()
{
    // Qt hands back the existing connection when a name is used twice, so the counter keeps the
    // private connections of several objects apart.
    static std::atomic<int> counter{0};
    return QStringLiteral("ostrel-power-%1").arg(++counter);
}

QDBusConnection connectionFor(const QString &busAddress, const QString &name)
{
    if (busAddress.isEmpty()) {
        return QDBusConnection::systemBus();
    }
    return QDBusConnection::connectToBus(busAddress, name);
}

}  // namespace

// The initialiser of connection reads connectionName, so connectionName must stay declared ahead
// of it in the class.
PowerEvents::PowerEvents(const QString &busAddress, QObject *parent)
    : QObject(parent),
      connectionName(busAddress.isEmpty() ? QString() : privateConnectionName()),
      connection(connectionFor(busAddress, connectionName))
{
    // Naming the service makes the bus deliver only what its owner sends; the
    // slot checks the sender and the arguments again all the same, so a bus
    // that routes loosely cannot hand us a forged notice.
    listening = connection.isConnected()
                && connection.connect(kService, kPath, kInterface, kSignal, this,
                                      SLOT(onPrepareForSleep(QDBusMessage)));
}

PowerEvents::~PowerEvents()
{
    if (connection.isConnected()) {
        connection.disconnect(kService, kPath, kInterface, kSignal, this, SLOT(onPrepareForSleep(QDBusMessage)));
    }
    // An empty name stands for the system bus connection, which the process shares and which must
    // stay open.
    if (!connectionName.isEmpty()) {
        QDBusConnection::disconnectFromBus(connectionName);
    }
}

void PowerEvents::onPrepareForSleep(const QDBusMessage &message)
{
    if (message.type() != QDBusMessage::SignalMessage || message.signature() != QLatin1String("b")
        || message.arguments().size() != 1) {
        return;
    }
    // Asked anew for each well-formed notice, since the name can change hands. The reply is a
    // unique name such as ":1.5", the same form message.service() has for a received signal.
    const QDBusReply<QString> owner = connection.interface()->serviceOwner(kService);
    if (!owner.isValid() || owner.value() != message.service()) {
        return;
    }
    if (message.arguments().constFirst().toBool()) {
        emit suspending();
    } else {
        emit resuming();
    }
}
