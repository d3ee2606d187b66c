#include "onvif/onvifdefaults.h"

#include "ostrel/settings.h"

namespace OnvifDefaults {

namespace {

constexpr int kStandardRtspPort = 554;

QString setting(const char* name) { return QString::fromStdString(ostrel::settings::text(name)); }

}  // namespace

QString userName() { return setting("onvif_default_user"); }
QString password() { return setting("onvif_default_password"); }
QString timeZone() { return setting("onvif_default_time_zone"); }
QString dns() { return setting("onvif_default_dns"); }

int rtspPort() {
    const long long port = ostrel::settings::integer("onvif_rtsp_port");
    return port > 0 && port <= 65535 ? static_cast<int>(port) : kStandardRtspPort;
}

}  // namespace OnvifDefaults
