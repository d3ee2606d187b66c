// The parse operations of OnvifQuery, one per kind of reply.
#include "onvif/onvifquery.h"

#include "onvif/onvifnamespaces.h"

namespace {

double number(const QString& text) { return text.toDouble(); }

// The first, second and third element of `list` as numbers.
void threeNumbers(const QDomNodeList& list, double& a, double& b, double& c) {
    a = number(list.at(0).toElement().text());
    b = number(list.at(1).toElement().text());
    c = number(list.at(2).toElement().text());
}

// The first descendant `prefix:name` of `parent` (null when there is none).
QDomElement descendant(const QDomElement& parent, const QString& prefix, const char* name) {
    return parent.elementsByTagName(prefix + QLatin1Char(':') + QLatin1String(name)).at(0).toElement();
}

// Min and max of one axis range ("XRange"/"YRange" inside a limits element);
// both stay as they were when the axis or one of its bounds is missing.
void axisRange(const QDomElement& limits, const QString& prefix, const char* axis, double& min, double& max) {
    const QDomElement range = descendant(limits, prefix, axis);
    const QDomElement lo = descendant(range, prefix, "Min");
    const QDomElement hi = descendant(range, prefix, "Max");
    if (range.isNull() || lo.isNull() || hi.isNull()) return;
    min = number(lo.text());
    max = number(hi.text());
}

}  // namespace

OnvifServiceAddrs OnvifQuery::parseCapabilities() const {
    OnvifServiceAddrs addrs;
    const QDomNodeList list = elements(schemaPrefix_, QStringLiteral("XAddr"));
    for (int i = 0; i < list.size(); ++i) {
        QString addr = list.at(i).toElement().text();
        fixOnvifPath(addr);
        const QString lower = addr.toLower();
        if (lower.contains(QLatin1String("device")))
            addrs.device = addr;
        else if (lower.contains(QLatin1String("media")))
            addrs.media = addr;
        else if (lower.contains(QLatin1String("ptz")))
            addrs.ptz = addr;
        else if (lower.contains(QLatin1String("image")))
            addrs.imaging = addr;
        else if (lower.contains(QLatin1String("event")))
            addrs.events = addr;
        else if (lower.contains(QLatin1String("analy")))
            addrs.analytics = addr;
    }
    return addrs;
}

OnvifServiceAddrs OnvifQuery::parseServices() const {
    OnvifServiceAddrs addrs;
    const QDomNodeList namespaces = elements(devicePrefix_, QStringLiteral("Namespace"));
    const QDomNodeList xaddrs = elements(devicePrefix_, QStringLiteral("XAddr"));
    if (namespaces.size() != xaddrs.size()) return addrs;
    const QList<QPair<const char*, QString OnvifServiceAddrs::*>> byNamespace = {
        {OnvifNs::kDevice, &OnvifServiceAddrs::device}, {OnvifNs::kMedia, &OnvifServiceAddrs::media},
        {OnvifNs::kMedia2, &OnvifServiceAddrs::media2}, {OnvifNs::kPtz, &OnvifServiceAddrs::ptz},
        {OnvifNs::kImaging, &OnvifServiceAddrs::imaging}, {OnvifNs::kEvents, &OnvifServiceAddrs::events},
        {OnvifNs::kAnalytics, &OnvifServiceAddrs::analytics},
    };
    for (int i = 0; i < namespaces.size(); ++i) {
        const QString ns = namespaces.at(i).toElement().text();
        QString addr = xaddrs.at(i).toElement().text();
        fixOnvifPath(addr);
        for (const auto& entry : byNamespace)
            if (ns == QLatin1String(entry.first)) addrs.*(entry.second) = addr;
    }
    return addrs;
}

void OnvifQuery::parseDeviceInfo(OnvifDeviceInfo& info) const {
    const QList<QPair<const char*, QString OnvifDeviceInfo::*>> fields = {
        {"Manufacturer", &OnvifDeviceInfo::manufacturer}, {"Model", &OnvifDeviceInfo::model},
        {"FirmwareVersion", &OnvifDeviceInfo::firmwareVersion}, {"SerialNumber", &OnvifDeviceInfo::serialNumber},
        {"HardwareId", &OnvifDeviceInfo::hardwareId},
    };
    for (const auto& field : fields) {
        const QDomNodeList list = elements(devicePrefix_, QLatin1String(field.first));
        if (list.size() == 1) info.*(field.second) = list.at(0).toElement().text();
    }
}

QList<OnvifProfileInfo> OnvifQuery::parseProfiles() const {
    QList<OnvifProfileInfo> profiles;
    const QDomNodeList list = elements(mediaPrefix_, QStringLiteral("Profiles"));
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement e = list.at(i).toElement();
        OnvifProfileInfo p;
        p.token = e.attribute(QStringLiteral("token"));
        p.fixed = e.attribute(QStringLiteral("fixed"));
        p.name = childText(e, QStringLiteral("Name"));
        // Cameras give pan-tilt limits without zoom ones (or the other way
        // round), and some put other ranges into the profile, so each limit
        // is read from its own element. Only a profile naming neither limits
        // element is read by the order of its Min/Max pairs.
        const QDomElement panTilt = descendant(e, schemaPrefix_, "PanTiltLimits");
        const QDomElement zoom = descendant(e, schemaPrefix_, "ZoomLimits");
        if (!panTilt.isNull() || !zoom.isNull()) {
            if (!panTilt.isNull()) {
                axisRange(panTilt, schemaPrefix_, "XRange", p.xMin, p.xMax);
                axisRange(panTilt, schemaPrefix_, "YRange", p.yMin, p.yMax);
            }
            if (!zoom.isNull()) axisRange(zoom, schemaPrefix_, "XRange", p.zMin, p.zMax);
        } else {
            const QDomNodeList mins = e.elementsByTagName(schemaPrefix_ + QStringLiteral(":Min"));
            const QDomNodeList maxs = e.elementsByTagName(schemaPrefix_ + QStringLiteral(":Max"));
            if (mins.size() == 3 && maxs.size() == 3) {
                threeNumbers(mins, p.xMin, p.yMin, p.zMin);
                threeNumbers(maxs, p.xMax, p.yMax, p.zMax);
            }
        }
        profiles.append(p);
    }
    return profiles;
}

QString OnvifQuery::parseUri() const { return elementText(QStringLiteral("Uri"), schemaPrefix_); }

QList<OnvifVideoSource> OnvifQuery::parseVideoSources() const {
    QList<OnvifVideoSource> sources;
    const QDomNodeList list = elements(mediaPrefix_, QStringLiteral("VideoSources"));
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement e = list.at(i).toElement();
        OnvifVideoSource s;
        s.token = e.attribute(QStringLiteral("token"));
        s.framerate = number(childText(e, QStringLiteral("Framerate")));
        const QDomElement resolution = firstChild(e, schemaPrefix_, QStringLiteral("Resolution"));
        if (!resolution.isNull() && resolution.childNodes().size() == 2) {
            s.width = resolution.childNodes().at(0).toElement().text().toInt();
            s.height = resolution.childNodes().at(1).toElement().text().toInt();
        }
        if (!firstChild(e, schemaPrefix_, QStringLiteral("Imaging")).isNull()) {
            s.brightness = number(childText(e, QStringLiteral("Brightness")));
            s.colorSaturation = number(childText(e, QStringLiteral("ColorSaturation")));
            s.contrast = number(childText(e, QStringLiteral("Contrast")));
            s.sharpness = number(childText(e, QStringLiteral("Sharpness")));
        }
        sources.append(s);
    }
    return sources;
}

namespace {

struct PictureField {
    const char* name;
    double OnvifImageSetting::*value;
    double OnvifImageSetting::*min;
    double OnvifImageSetting::*max;
};

const PictureField kPictureFields[] = {
    {"Brightness", &OnvifImageSetting::brightness, &OnvifImageSetting::brightnessMin,
     &OnvifImageSetting::brightnessMax},
    {"ColorSaturation", &OnvifImageSetting::colorSaturation, &OnvifImageSetting::colorSaturationMin,
     &OnvifImageSetting::colorSaturationMax},
    {"Contrast", &OnvifImageSetting::contrast, &OnvifImageSetting::contrastMin, &OnvifImageSetting::contrastMax},
    {"Sharpness", &OnvifImageSetting::sharpness, &OnvifImageSetting::sharpnessMin,
     &OnvifImageSetting::sharpnessMax},
};

}  // namespace

void OnvifQuery::parseImageOptions(OnvifImageSetting& setting) const {
    for (const PictureField& f : kPictureFields) {
        const QDomElement e = firstElement(schemaPrefix_, QLatin1String(f.name));
        if (e.isNull()) {
            setting.*(f.min) = 0;
            setting.*(f.max) = 255;
            continue;
        }
        setting.*(f.min) = number(childText(e, QStringLiteral("Min")));
        setting.*(f.max) = number(childText(e, QStringLiteral("Max")));
    }
}

void OnvifQuery::parseImageSettings(OnvifImageSetting& setting) const {
    for (const PictureField& f : kPictureFields)
        setting.*(f.value) = number(elementText(QLatin1String(f.name), schemaPrefix_));
}

QList<OnvifPresetInfo> OnvifQuery::parsePresets() const {
    QList<OnvifPresetInfo> presets;
    const QDomNodeList list = elements(ptzPrefix_, QStringLiteral("Preset"));
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement e = list.at(i).toElement();
        OnvifPresetInfo p;
        p.token = e.attribute(QStringLiteral("token"));
        const QDomElement name = firstChild(e, schemaPrefix_, QStringLiteral("Name"));
        p.name = name.isNull() ? QStringLiteral("ptz1") : name.text();
        const QDomElement position = firstChild(e, schemaPrefix_, QStringLiteral("PTZPosition"));
        if (!position.isNull() && position.childNodes().size() == 2) {
            const QDomElement panTilt = position.childNodes().at(0).toElement();
            const QDomElement zoom = position.childNodes().at(1).toElement();
            p.x = number(panTilt.attribute(QStringLiteral("x")));
            p.y = number(panTilt.attribute(QStringLiteral("y")));
            p.z = number(zoom.attribute(QStringLiteral("x")));
        }
        presets.append(p);
    }
    return presets;
}

OnvifEventInfo OnvifQuery::parseEvent() const {
    OnvifEventInfo event;
    const QDomNodeList termination = elements(eventsPrefix_, QStringLiteral("TerminationTime"));
    const QDomNodeList sources = elements(schemaPrefix_, QStringLiteral("Source"));
    const QDomNodeList data = elements(schemaPrefix_, QStringLiteral("Data"));
    if (termination.size() != 1) return event;
    event.terminationTime = termination.at(0).toElement().text();
    if (sources.size() != 1 || data.size() != 1) return event;
    const QDomElement source = firstChild(sources.at(0).toElement(), schemaPrefix_, QStringLiteral("SimpleItem"));
    const QDomElement item = firstChild(data.at(0).toElement(), schemaPrefix_, QStringLiteral("SimpleItem"));
    event.sourceName = source.attribute(QStringLiteral("Name"));
    event.sourceValue = source.attribute(QStringLiteral("Value"));
    event.dataName = item.attribute(QStringLiteral("Name"));
    event.dataValue = item.attribute(QStringLiteral("Value"));
    return event;
}

QList<OnvifEventInfo> OnvifQuery::parseEvents() const {
    QList<OnvifEventInfo> events;
    const QDomNodeList termination = elements(eventsPrefix_, QStringLiteral("TerminationTime"));
    const QString terminationTime = termination.size() == 1 ? termination.at(0).toElement().text() : QString();
    const QDomNodeList messages = elements(schemaPrefix_, QStringLiteral("Message"));
    for (int i = 0; i < messages.size(); ++i) {
        const QDomElement message = messages.at(i).toElement();
        OnvifEventInfo event;
        event.terminationTime = terminationTime;
        const QDomElement source = firstChild(message, schemaPrefix_, QStringLiteral("Source"));
        const QDomElement data = firstChild(message, schemaPrefix_, QStringLiteral("Data"));
        const QDomElement sourceItem = firstChild(source, schemaPrefix_, QStringLiteral("SimpleItem"));
        const QDomElement dataItem = firstChild(data, schemaPrefix_, QStringLiteral("SimpleItem"));
        event.sourceName = sourceItem.attribute(QStringLiteral("Name"));
        event.sourceValue = sourceItem.attribute(QStringLiteral("Value"));
        event.dataName = dataItem.attribute(QStringLiteral("Name"));
        event.dataValue = dataItem.attribute(QStringLiteral("Value"));
        events.append(event);
    }
    return events;
}

QString OnvifQuery::parseSubscriptionAddress() const {
    return elementText(QStringLiteral("Address"), addressingPrefix_);
}
