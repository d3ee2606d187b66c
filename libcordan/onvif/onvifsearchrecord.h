#pragma once
// The search record of a camera ONVIF discovery found, the one form every
// ONVIF camera has in the client: the serial number is its device service
// address cut to the record's field, the protocol ONVIF (2), the protocol
// set 7 (live video over RTSP), the search source ONVIF (16), and the RTSP
// port the setting onvif_rtsp_port. A stored ONVIF camera is restored with
// the same port, since its row keeps none.
#include "core_base/cordan_global.h"
#include "core_base/devicerecords.h"
#include "onvif/onvifrecords.h"

// `info` as the manager passes it on (serialNumber the service address);
// foundAt is left to the caller.
CORDAN_EXPORT WyvDevSrchUserData onvifSearchRecord(const OnvifDeviceInfo& info);
