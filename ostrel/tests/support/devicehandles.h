#ifndef DEVICEHANDLES_H
#define DEVICEHANDLES_H

// Device handles for the client's device-table tests: a real WyvNetDevice
// over a scripted device (tools/scripted_device), with the search record
// fields the client reads.

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

#include <algorithm>
#include <cstring>

#include "core_facade/wyvnetdevice.h"

class ScriptedStreamDevice;

namespace ostrel_test {

// A text into a record's fixed field, cut to leave the terminating zero.
template <size_t N>
void putText(char (&field)[N], const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::memset(field, 0, N);
    std::memcpy(field, bytes.constData(), std::min<size_t>(size_t(bytes.size()), N - 1));
}

struct DeviceFields {
    QString sn;
    QString ip = QStringLiteral("192.168.1.20");
    QString alias;
    QString group = QStringLiteral("Default");
    QString user = QStringLiteral("admin");
    QString password = QStringLiteral("pass-1");
    int channels = 1;
    int streams = 2;
    int cmdProtocol = 0;  // WyvLanP2PCmdProto of the search record
    bool playback = false;  // a playback channel besides the live ones (makeDevice)
};

QSharedPointer<WyvNetDevice> makeDevice(const DeviceFields &fields);
// A device on the Tolvan transport whose stream statuses the test sets
// through `streams` (left alive by the handle).
QSharedPointer<WyvNetDevice> makeStreamDevice(const DeviceFields &fields, ScriptedStreamDevice **streams);

}  // namespace ostrel_test

#endif  // DEVICEHANDLES_H
