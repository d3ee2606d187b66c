#ifndef PRIVATEBUS_H
#define PRIVATEBUS_H

// A message bus of the test's own: dbus-daemon started on a socket in a
// temporary folder, with a policy that lets every connection own any name.
// Stopped (and its folder removed) with the object.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace fake_login1 {

class PrivateBus
{
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // False with the reason in `error` when dbus-daemon is missing or did
    // not report its address.
    bool start(QString *error);
    // The address clients connect to ("unix:path=...,guid=...").
    QString address() const { return busAddress; }

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> daemon;
    QString busAddress;
};

}  // namespace fake_login1

#endif  // PRIVATEBUS_H
