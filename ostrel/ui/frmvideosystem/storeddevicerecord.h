#ifndef STOREDDEVICERECORD_H
#define STOREDDEVICERECORD_H

// A stored device row turned back into the device handle it was made from:
// the search record gets the texts and numbers the row took from it, and the
// handle the account, group, alias and address.

#include "core_base/devicerecords.h"
#include "db/configrecords.h"
#include "ipc/ipchelper.h"

namespace storeddevice {

// Each text as UTF-8 cut to its field's size; "NVR" makes an NVR, any other
// type an IPC. An ONVIF camera reads its video at the RTSP port discovery
// gives every ONVIF camera (the setting onvif_rtsp_port).
WyvDevSrchUserData searchRecordOf(const DbDevice &row);

// False, with a warning, for a row whose channel or stream count no device
// can have; such a row stays in the database and makes no handle.
bool isRestorable(const DbDevice &row);

// The handle of a restorable row. The factory-test account replaces the
// row's for a Tolvan device while factory testing is on.
IPCHelper::DevicePtr deviceOf(const DbDevice &row);

}  // namespace storeddevice

#endif  // STOREDDEVICERECORD_H
