#ifndef FAKELOGIN1_H
#define FAKELOGIN1_H

// The login manager's side of the sleep notice on a (private) bus: the
// manager object raises PrepareForSleep(bool) before a suspend (true) and
// after the resume (false). An impostor connects without owning the
// manager's name and raises the same signal.

#include <QDBusConnection>
#include <QString>

namespace fake_login1 {

inline constexpr const char *kService = "org.freedesktop.login1";
inline constexpr const char *kPath = "/org/freedesktop/login1";
inline constexpr const char *kInterface = "org.freedesktop.login1.Manager";

class FakeLogin1
{
public:
    enum class Role { Manager, Impostor };

    FakeLogin1(const QString &busAddress, Role role);
    ~FakeLogin1();
    FakeLogin1(const FakeLogin1 &) = delete;
    FakeLogin1 &operator=(const FakeLogin1 &) = delete;

    // Connected and, for the manager, owner of the service name.
    bool isReady() const { return ready; }

    bool prepareForSleep(bool start);
    // The signal's name with an argument list the manager never sends.
    bool prepareForSleepWithText(const QString &text);
    bool prepareForSleepWithoutArguments();
    // A call answered by the bus itself: once it returns, the bus has routed
    // everything this connection sent before.
    bool roundTrip();

private:
    QString connectionName;
    QDBusConnection connection;
    bool ready = false;
};

}  // namespace fake_login1

#endif  // FAKELOGIN1_H
