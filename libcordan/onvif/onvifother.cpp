#include "onvif/onvifother.h"

#include <QXmlStreamReader>

#include "onvif/onvifdevice.h"
#include "onvif/onvifnamespaces.h"
#include "onvif/onvifquery.h"
#include "onvif/onvifrequest.h"
#include "onvif/onvifsoap.h"
#include "onvif/onviftimezone.h"

namespace {

constexpr int kTimeoutMs = 2000;
const QString kEntrySeparator = QStringLiteral("  ");
const QString kCrLf = QStringLiteral("\r\n");
// Flags with this word address the imaging service instead of the device service.
const QString kPictureWord = QStringLiteral("图片");

QString deviceNs() { return QLatin1String(OnvifNs::kDevice); }
QString schemaNs() { return QLatin1String(OnvifNs::kSchema); }

// "<indent><name xmlns="schema">%n</name>": a value line in the ONVIF schema
// namespace, its placeholder left for the filler.
QString schemaValueLine(const char* indent, const QString& name, int placeholder) {
    return QLatin1String(indent) + QLatin1Char('<') + name + QStringLiteral(" xmlns=\"") + schemaNs() +
           QStringLiteral("\">%") + QString::number(placeholder) + QStringLiteral("</") + name + QLatin1Char('>');
}

// General notation, at most six significant digits: 50, 0.5.
QString number(double value) { return QString::number(value, 'g', 6); }

// The value of one "key:value" entry: the text behind its key, which may
// itself hold colons ("tt:HwAddress:00:11:22:33:44:55").
QString entryValue(const QString& entry, const QStringList& keys) {
    for (const QString& key : keys)
        if (entry.startsWith(key + QLatin1Char(':'))) return entry.mid(key.size() + 1);
    return entry.mid(entry.lastIndexOf(QLatin1Char(':')) + 1);
}

QString entryKey(const QString& entry, const QStringList& keys) {
    for (const QString& key : keys)
        if (entry.startsWith(key + QLatin1Char(':'))) return key;
    return QString();
}

// Whether the document holds an element of that local name.
bool hasElement(const QByteArray& body, const QString& localName) {
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::DTD) return false;
        if (reader.isStartElement() && reader.name() == localName) return true;
    }
    return false;
}

}  // namespace

OnvifOther::OnvifOther(OnvifDevice* device) : QObject(device), device_(device) {}

OnvifOther::Exchange OnvifOther::exchange(const QString& operation, const QString& keys, const QString& flag,
                                          bool operationElement, bool exactTags) {
    Exchange result;
    if (operation.isEmpty() || keys.isEmpty()) return result;
    const QString envelope = OnvifSoap::soapEnvelope(device_->securityHeader(), operation, operationElement);
    const QString address = flag.contains(kPictureWord) ? device_->imagingAddr : device_->onvifAddr;
    QNetworkReply* reply = device_->request()->post(address, envelope.toUtf8(), kTimeoutMs);
    // The check reports the failure; a body that came with it is read all the same.
    device_->checkData(reply, result.body, flag);
    OnvifQuery query;
    if (!query.setData(result.body)) return result;
    result.parsed = true;

    const QStringList keyList = keys.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    QStringList entries;
    for (const QString& key : keyList) {
        const QString value = exactTags ? query.valueByTag(key) : query.valueByName(key);
        if (value != QLatin1String("-1")) entries << QStringLiteral("%1%2%3").arg(key, QStringLiteral(":"), value);
    }
    if (entries.isEmpty()) entries << QStringLiteral("%1%2").arg(keyList.first(), QStringLiteral(":"));
    result.reading = entries.join(kEntrySeparator);
    return result;
}

QString OnvifOther::requestValues(const QString& operation, const QString& keys, const QString& flag,
                                  bool operationElement, bool exactTags) {
    return exchange(operation, keys, flag, operationElement, exactTags).reading;
}

bool OnvifOther::applySetting(const QStringList& lines, const QStringList& values, const QString& response,
                              const QString& flag) {
    const QString body = OnvifSoap::fillValues(lines.join(kCrLf), values);
    const Exchange e = exchange(body, response, flag, false, false);
    return e.parsed && hasElement(e.body, response);
}

QString OnvifOther::systemReboot() {
    return requestValues(QStringLiteral("SystemReboot"), QStringLiteral("Message"), QStringLiteral("重启设备"), true,
                         false);
}

QString OnvifOther::hardReset() {
    return requestValues(QStringLiteral("HardReset"), QStringLiteral("Message"), QStringLiteral("复位硬件"), true,
                         false);
}

QString OnvifOther::getZeroConfig() {
    return requestValues(QStringLiteral("GetZeroConfiguration"), QStringLiteral("InterfaceToken|Enabled|Addresses"),
                         QStringLiteral("获取自动配置参数"), true, false);
}

QString OnvifOther::getNtp() {
    return requestValues(QStringLiteral("GetNTP"), QStringLiteral("DNSname|IPv4Address"), QStringLiteral("获取NTP"),
                         true, false);
}

bool OnvifOther::setNtp(const QString& ntp, bool isIp) {
    const QString element = isIp ? QStringLiteral("IPv4Address") : QStringLiteral("DNSname");
    const QStringList lines = {
        QStringLiteral("    <SetNTP xmlns=\"%1\">").arg(deviceNs()),
        QStringLiteral("      <FromDHCP>false</FromDHCP>"),
        QStringLiteral("      <NTPManual>"),
        QStringLiteral("        <Type xmlns=\"%1\">%2</Type>").arg(schemaNs(), isIp ? "IPv4" : "DNS"),
        schemaValueLine("        ", element, 1),
        QStringLiteral("      </NTPManual>"),
        QStringLiteral("    </SetNTP>"),
    };
    return applySetting(lines, {ntp}, QStringLiteral("SetNTPResponse"), QStringLiteral("设置NTP"));
}

QString OnvifOther::getHostName() {
    return requestValues(QStringLiteral("GetHostname"), QStringLiteral("Name"), QStringLiteral("获取主机名称"), true,
                         false);
}

bool OnvifOther::setHostName(const QString& hostname) {
    const QStringList lines = {
        QStringLiteral("    <SetHostname xmlns=\"%1\">").arg(deviceNs()),
        QStringLiteral("      <FromDHCP>false</FromDHCP>"),
        QStringLiteral("      <Name>%1</Name>"),
        QStringLiteral("    </SetHostname>"),
    };
    return applySetting(lines, {hostname}, QStringLiteral("SetHostnameResponse"), QStringLiteral("设置主机名称"));
}

QString OnvifOther::getGateway() {
    return requestValues(QStringLiteral("GetNetworkDefaultGateway"), QStringLiteral("IPv4Address"),
                         QStringLiteral("获取网关地址"), true, false);
}

bool OnvifOther::setGateway(const QString& gateway) {
    const QStringList lines = {
        QStringLiteral("    <SetNetworkDefaultGateway xmlns=\"%1\">").arg(deviceNs()),
        QStringLiteral("      <IPv4Address>%1</IPv4Address>"),
        QStringLiteral("    </SetNetworkDefaultGateway>"),
    };
    return applySetting(lines, {gateway}, QStringLiteral("SetNetworkDefaultGatewayResponse"),
                        QStringLiteral("设置网关地址"));
}

QString OnvifOther::getDns() {
    return requestValues(QStringLiteral("GetDNS"), QStringLiteral("IPv4Address|SearchDomain|FromDHCP"),
                         QStringLiteral("获取DNS地址"), true, false);
}

bool OnvifOther::setDns(const QString& dns, const QString& dhcp) {
    const QStringList lines = {
        QStringLiteral("    <SetDNS xmlns=\"%1\">").arg(deviceNs()),
        QStringLiteral("      <FromDHCP>%1</FromDHCP>"),
        QStringLiteral("      <DNSManual>"),
        QStringLiteral("        <Type xmlns=\"%1\">IPv4</Type>").arg(schemaNs()),
        schemaValueLine("        ", QStringLiteral("IPv4Address"), 2),
        QStringLiteral("      </DNSManual>"),
        QStringLiteral("    </SetDNS>"),
    };
    return applySetting(lines, {dhcp, dns}, QStringLiteral("SetDNSResponse"), QStringLiteral("设置DNS地址"));
}

OnvifNetConfig OnvifOther::getInterface() {
    OnvifNetConfig config;
    const QStringList keys = {QStringLiteral("tt:Name"), QStringLiteral("tt:HwAddress"), QStringLiteral("tt:Address"),
                              QStringLiteral("tt:DHCP")};
    const QStringList entries = requestValues(QStringLiteral("GetNetworkInterfaces"), keys.join(QLatin1Char('|')),
                                              QStringLiteral("获取网卡信息"), true, true)
                                    .split(kEntrySeparator, Qt::KeepEmptyParts);
    if (entries.size() == 4) {
        config.name = entryValue(entries.at(0), keys);
        config.hwAddress = entryValue(entries.at(1), keys);
        config.ipAddress = entryValue(entries.at(2), keys);
        config.dhcp = entryValue(entries.at(3), keys);
    }
    return config;
}

bool OnvifOther::setInterface(const OnvifNetConfig& netConfig) {
    const int prefix = maskToPrefix(netConfig.subnetMask);
    if (prefix < 0) return false;
    const QStringList lines = {
        QStringLiteral("    <SetNetworkInterfaces xmlns=\"%1\">").arg(deviceNs()),
        QStringLiteral("      <InterfaceToken>%1</InterfaceToken>"),
        QStringLiteral("      <NetworkInterface>"),
        QStringLiteral("        <Enabled xmlns=\"%1\">true</Enabled>").arg(schemaNs()),
        QStringLiteral("        <MTU xmlns=\"%1\">1500</MTU>").arg(schemaNs()),
        QStringLiteral("        <IPv4 xmlns=\"%1\">").arg(schemaNs()),
        QStringLiteral("          <Enabled>true</Enabled>"),
        QStringLiteral("          <Manual>"),
        QStringLiteral("            <Address>%2</Address>"),
        QStringLiteral("            <PrefixLength>%3</PrefixLength>"),
        QStringLiteral("          </Manual>"),
        QStringLiteral("          <DHCP>%4</DHCP>"),
        QStringLiteral("        </IPv4>"),
        QStringLiteral("      </NetworkInterface>"),
        QStringLiteral("    </SetNetworkInterfaces>"),
    };
    return applySetting(lines, {netConfig.name, netConfig.ipAddress, QString::number(prefix), netConfig.dhcp},
                        QStringLiteral("SetNetworkInterfacesResponse"), QStringLiteral("设置网卡信息"));
}

QString OnvifOther::getProtocol() {
    return requestValues(QStringLiteral("GetNetworkProtocols"), QStringLiteral("Name|Port"),
                         QStringLiteral("获取支持协议"), true, false);
}

bool OnvifOther::setProtocol() { return true; }

OnvifNetConfig OnvifOther::getNetConfig() {
    OnvifNetConfig config;
    auto entries = [&](const char* operation, const QStringList& keys, const char* flag, bool exactTags) {
        return requestValues(QLatin1String(operation), keys.join(QLatin1Char('|')), QString::fromUtf8(flag), true,
                             exactTags)
            .split(kEntrySeparator, Qt::KeepEmptyParts);
    };

    const QStringList hostKeys = {QStringLiteral("Name")};
    const QStringList host = entries("GetHostname", hostKeys, "获取主机名称", false);
    if (host.size() == 1) config.hostName = entryValue(host.first(), hostKeys);

    const QStringList gatewayKeys = {QStringLiteral("IPv4Address")};
    const QStringList gateway = entries("GetNetworkDefaultGateway", gatewayKeys, "获取网关地址", false);
    if (gateway.size() == 1) config.gateway = entryValue(gateway.first(), gatewayKeys);

    const QStringList dnsKeys = {QStringLiteral("IPv4Address"), QStringLiteral("SearchDomain"),
                                 QStringLiteral("FromDHCP")};
    const QStringList dns = entries("GetDNS", dnsKeys, "获取NDS地址", false);
    if (dns.size() > 1) {
        config.dns = entryValue(dns.first(), dnsKeys);
        for (const QString& entry : dns)
            if (entryKey(entry, dnsKeys) == QLatin1String("FromDHCP")) config.dnsFromDhcp = entryValue(entry, dnsKeys);
    }

    const QStringList interfaceKeys = {QStringLiteral("tt:Name"), QStringLiteral("tt:HwAddress"),
                                       QStringLiteral("tt:Address"), QStringLiteral("tt:DHCP"),
                                       QStringLiteral("tt:PrefixLength")};
    const QStringList nic = entries("GetNetworkInterfaces", interfaceKeys, "获取网卡信息", true);
    if (nic.size() == 5) {
        config.name = entryValue(nic.at(0), interfaceKeys);
        config.hwAddress = entryValue(nic.at(1), interfaceKeys);
        config.ipAddress = entryValue(nic.at(2), interfaceKeys);
        config.dhcp = entryValue(nic.at(3), interfaceKeys);
        bool ok = false;
        const int prefix = entryValue(nic.at(4), interfaceKeys).toInt(&ok);
        if (ok) config.subnetMask = prefixToMask(prefix);
    }
    return config;
}

bool OnvifOther::setNetConfig(const OnvifNetConfig& netConfig) {
    if (netConfig.hostName.isEmpty() || netConfig.ipAddress.isEmpty() || netConfig.subnetMask.isEmpty() ||
        netConfig.gateway.isEmpty() || maskToPrefix(netConfig.subnetMask) < 0)
        return false;
    // Step by step; a refused step ends it, so the camera never takes an
    // address while its gateway or DNS change was refused.
    return setHostName(netConfig.hostName) && setGateway(netConfig.gateway) &&
           setDns(netConfig.dns, netConfig.dnsFromDhcp) && setInterface(netConfig);
}

QString OnvifOther::getDateTime() {
    const QStringList keys = {QStringLiteral("tt:Year"),   QStringLiteral("tt:Month"),  QStringLiteral("tt:Day"),
                              QStringLiteral("tt:Hour"),   QStringLiteral("tt:Minute"), QStringLiteral("tt:Second"),
                              QStringLiteral("tt:TZ")};
    const QString reading = requestValues(QStringLiteral("GetSystemDateAndTime"), keys.join(QLatin1Char('|')),
                                          QStringLiteral("获取设备时间"), true, true);
    const QStringList entries = reading.split(kEntrySeparator, Qt::KeepEmptyParts);
    if (entries.size() != 7) return reading;

    int v[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        v[i] = entryValue(entries.at(i), keys).toInt(&ok);
        if (!ok) return reading;
    }
    const QString zone = entryValue(entries.at(6), keys);
    device_->timeZone = zone;
    // The reply's first date and time is the UTC one; the camera's own zone
    // gives its local time.
    const QDateTime utc(QDate(v[0], v[1], v[2]), QTime(v[3], v[4], v[5]), Qt::UTC);
    int offset = 0;
    if (!utc.isValid() || !OnvifTimeZone::utcOffset(zone, utc, &offset)) return reading;
    const QDateTime local = utc.addSecs(offset);
    return QStringLiteral("%1 %2").arg(local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), zone);
}

bool OnvifOther::setDateTime(const QDateTime& datetime, bool ntp) {
    QStringList lines = {
        QStringLiteral("    <SetSystemDateAndTime xmlns=\"%1\">").arg(deviceNs()),
        QStringLiteral("      <DateTimeType>%1</DateTimeType>").arg(ntp ? "NTP" : "Manual"),
        QStringLiteral("      <DaylightSavings>false</DaylightSavings>"),
        QStringLiteral("      <TimeZone>"),
        schemaValueLine("        ", QStringLiteral("TZ"), 1),
        QStringLiteral("      </TimeZone>"),
    };
    QStringList values = {device_->timeZone};
    if (!ntp) {
        const QDate d = datetime.date();
        const QTime t = datetime.time();
        lines << QStringLiteral("      <UTCDateTime>")
              << QStringLiteral("        <Date xmlns=\"%1\">").arg(schemaNs())
              << QStringLiteral("          <Year>%2</Year>") << QStringLiteral("          <Month>%3</Month>")
              << QStringLiteral("          <Day>%4</Day>") << QStringLiteral("        </Date>")
              << QStringLiteral("        <Time xmlns=\"%1\">").arg(schemaNs())
              << QStringLiteral("          <Hour>%5</Hour>") << QStringLiteral("          <Minute>%6</Minute>")
              << QStringLiteral("          <Second>%7</Second>") << QStringLiteral("        </Time>")
              << QStringLiteral("      </UTCDateTime>");
        values << QString::number(d.year()) << QString::number(d.month()) << QString::number(d.day())
               << QString::number(t.hour()) << QString::number(t.minute()) << QString::number(t.second());
    }
    lines << QStringLiteral("    </SetSystemDateAndTime>");
    return applySetting(lines, values, QStringLiteral("SetSystemDateAndTimeResponse"), QStringLiteral("设置设备时间"));
}

bool OnvifOther::setImageSetting(const QString& videoSource, const OnvifImageSetting& imageSetting) {
    const QStringList lines = {
        QStringLiteral("    <SetImagingSettings xmlns=\"%1\">").arg(QLatin1String(OnvifNs::kImaging)),
        QStringLiteral("      <VideoSourceToken>%1</VideoSourceToken>"),
        QStringLiteral("      <ImagingSettings>"),
        schemaValueLine("        ", QStringLiteral("Brightness"), 2),
        schemaValueLine("        ", QStringLiteral("ColorSaturation"), 3),
        schemaValueLine("        ", QStringLiteral("Contrast"), 4),
        schemaValueLine("        ", QStringLiteral("Sharpness"), 5),
        QStringLiteral("      </ImagingSettings>"),
        QStringLiteral("      <ForcePersistence>true</ForcePersistence>"),
        QStringLiteral("    </SetImagingSettings>"),
    };
    const QStringList values = {videoSource, number(imageSetting.brightness), number(imageSetting.colorSaturation),
                                number(imageSetting.contrast), number(imageSetting.sharpness)};
    return applySetting(lines, values, QStringLiteral("SetImagingSettingsResponse"), QStringLiteral("设置图片参数"));
}

QString OnvifOther::prefixToMask(int prefixLength) {
    const int bits = qBound(0, prefixLength, 32);
    const quint32 mask = bits == 0 ? 0u : ~quint32(0) << (32 - bits);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(mask >> 24)
        .arg((mask >> 16) & 0xff)
        .arg((mask >> 8) & 0xff)
        .arg(mask & 0xff);
}

int OnvifOther::maskToPrefix(const QString& mask) {
    const QStringList parts = mask.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4) return -1;
    quint32 value = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint n = part.toUInt(&ok);
        if (!ok || n > 255 || part.isEmpty() || part.size() > 3) return -1;
        value = (value << 8) | n;
    }
    int count = 0;
    while (count < 32 && (value & (quint32(1) << (31 - count)))) ++count;
    return count;
}
