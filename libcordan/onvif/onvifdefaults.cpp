#include "onvif/onvifdefaults.h"

#include "ostrel/settings.h"

namespace OnvifDefaults {

namespace {

QString setting(const char* name) { return QString::fromStdString(ostrel::settings::text(name)); }

}  // namespace

QString userName() { return setting("onvif_default_user"); }
QString password() { return setting("onvif_default_password"); }
QString timeZone() { return setting("onvif_default_time_zone"); }
QString dns() { return setting("onvif_default_dns"); }

}  // namespace OnvifDefaults
