// ctest-labels: tsan
// Any bytes as a camera's reply: set-up, every lookup and every parse
// operation (the list of a pull reply's notifications among them) and the
// Fault check must refuse or read them without touching memory outside.
#include <cstddef>
#include <cstdint>

#include "onvif/onvifquery.h"
#include "onvif/onvifsoapfault.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QString text = QString::fromUtf8(bytes.left(512));
    OnvifQuery::fixOnvifPath(text);
    OnvifSoapFault fault;
    OnvifSoap::readFault(bytes, &fault);
    OnvifQuery q;
    if (!q.setData(bytes)) return 0;
    OnvifDeviceInfo info;
    q.parseProbeMatch(info, QStringLiteral("10.0.0.7"));
    q.parseProbeMatch(info, QString());
    q.parseRelatesTo();
    q.parseCapabilities();
    q.parseServices();
    q.parseDeviceInfo(info);
    q.parseProfiles();
    q.parseUri();
    q.parseVideoSources();
    OnvifImageSetting setting;
    q.parseImageOptions(setting);
    q.parseImageSettings(setting);
    q.parsePresets();
    q.parseEvent();
    q.parseEvents();
    q.parseSubscriptionAddress();
    q.valueByTag(QStringLiteral("tt:Year"));
    q.valueByName(QStringLiteral("IPv4Address"));
    q.elementText(QStringLiteral("Uri"), QStringLiteral("tt"));
    return 0;
}
