#ifndef CAMERALAB_H
#define CAMERALAB_H

// Fake Drevik and Tolvan cameras on addresses of 127.0.0.0/8 and client
// devices of a LAN runtime of the test program's own that log in to them,
// for the device workers' tests. Fresh keys go into a generated settings
// file that the libraries and the fakes read. The camera headers stay in the
// source (they are built without Qt's keywords, which the client's headers
// need). The LAN libraries start once per program and stay started.

#include <QSharedPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core_facade/wyvnetdevice.h"

namespace cameralab {

inline const char *const kUser = "admin";

class DrevikCamera
{
public:
    // Listens on ip:port (0: a free port) and reports `serial` as its own.
    DrevikCamera(const std::string &ip, const std::string &serial, uint16_t port = 0);
    ~DrevikCamera();

    const std::string &ip() const;
    uint16_t port() const;
    void setSilent(bool silent);
    void refuseLogin(int code);
    // The reply to one command: its result and payload text.
    void reply(uint32_t command, uint32_t result, const std::string &payload);
    // The system information the camera reports (0x10101000).
    void reportSerial(const std::string &serial);
    void addRecording(int channel, int64_t beginSeconds, int64_t endSeconds);
    bool loggedIn() const;
    // Control texts received (prelogin, login, ...): a connect sends some.
    size_t controlTexts() const;
    // Requests received with `command`, payload texts in order.
    std::vector<std::string> requests(uint32_t command) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

class TolvanCamera
{
public:
    explicit TolvanCamera(const std::string &ip);
    ~TolvanCamera();

    const std::string &ip() const;
    // Connections logged in now (the control connection and open streams).
    int loggedIn() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The program's keys and started LAN libraries; call before any device.
void ensureStarted();
// The port every Tolvan camera of the program listens on.
int tolvanPort();

// A device of the program's runtime at `ip` (with `port`) whose search record
// holds `serial` and `ip`, with the fakes' account.
QSharedPointer<WyvNetDevice> drevikDevice(const QString &serial, const QString &ip, uint16_t port);
QSharedPointer<WyvNetDevice> tolvanDevice(const QString &serial, const QString &ip, int channels = 1);

// Replaces the address of the device's search record, as a search answer does.
void moveRecord(const QSharedPointer<WyvNetDevice> &dev, const QString &ip);


}  // namespace cameralab

#endif  // CAMERALAB_H
