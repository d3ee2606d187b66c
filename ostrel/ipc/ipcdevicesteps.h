#ifndef IPCDEVICESTEPS_H
#define IPCDEVICESTEPS_H

// Steps that the device commands and the connection upkeep share.

#include <QSharedPointer>
#include <QString>

#include "core_base/devicerecords.h"

class WyvNetDevice;

namespace idmwk {

// A text member of a search record, within its array.
QString recordText(const char *text, int capacity);
QString serialOf(const WyvDevSrchUserData &record);
QString addressOf(const WyvDevSrchUserData &record);

// Points the device's next connect at the address of its latest search
// record. The record carries no port (LAN answers hold none), so the port
// the device has stays. True when this moved a device that had an address
// of its own to another one; the move is logged.
bool refreshAddress(const QSharedPointer<WyvNetDevice> &dev);

// True for an address a connect can use: set, neither "0.0.0.0" nor
// "255.255.255.255".
bool addressUsable(const QString &address);

// Closes every stream connection of a device on the Tolvan transport.
void closeTolvanStreams(const QSharedPointer<WyvNetDevice> &dev);

// The added device of `sn` (added from the search results, then by
// address); null, with the "not find sn" line, when there is none.
QSharedPointer<WyvNetDevice> addedDevice(const QString &sn);

// The port of the device's next connect (0 without a device object).
int portOf(const QSharedPointer<WyvNetDevice> &dev);

}  // namespace idmwk

#endif  // IPCDEVICESTEPS_H
