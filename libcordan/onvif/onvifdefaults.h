#pragma once
// The ONVIF client's built-in values, read from the settings (keys.def):
// the account a camera is tried with before the user gives one, the time
// zone written to a camera whose own zone is not known, and the DNS server a
// new network record starts with, and the RTSP port live video is read
// from. The password is never logged.
#include <QString>

#include "core_base/cordan_global.h"

namespace OnvifDefaults {

CORDAN_EXPORT QString userName();
CORDAN_EXPORT QString password();
CORDAN_EXPORT QString timeZone();
CORDAN_EXPORT QString dns();
// 554 when the setting is no port.
CORDAN_EXPORT int rtspPort();

}  // namespace OnvifDefaults
