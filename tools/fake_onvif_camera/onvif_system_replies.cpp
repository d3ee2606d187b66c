// The device service's system, network and time operations of the fake
// camera, answered from and stored into its state.
#include <cstdlib>

#include "camera_scopes.h"
#include "reply_table.h"
#include "wire_names.h"

namespace fake_onvif {

namespace {

// Every stored text placed in a reply goes through here, so a host name such as "a<b" cannot break
// the envelope's markup.
std::string e(const std::string& s) { return xmlEscape(s); }
std::string flag(bool b) { return b ? "true" : "false"; }

// Reads the whole text as a decimal integer within lo to hi, both ends included. On failure *out
// keeps its old value, so callers may pass a field that already holds something.
bool parseInt(const std::string& text, int lo, int hi, int* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The end pointer must reach the end of the text, so "24x" is refused although strtol reads 24
    // from it. A number too large for long comes back clamped to long's limit and then fails the
    // range test.
    if (end != text.c_str() + text.size() || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

// Accepts just the two lower-case words; "1", "TRUE" and an absent argument, which arrives as an
// empty string, are refused and leave *out untouched.
bool parseFlag(const std::string& text, bool* out) {
    if (text != "true" && text != "false") return false;
    *out = text == "true";
    return true;
}

bool dottedIpv4(const std::string& text) {
    int parts = 0;
    size_t i = 0;
    // The bound includes text.size() so that a trailing dot is seen: in "1.2.3." the last round
    // starts at the end, finds an empty part and refuses it. An empty text fails the same way in
    // its first round.
    while (i <= text.size()) {
        const size_t dot = text.find('.', i);
        const std::string part = text.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
        int v = 0;
        // The length limit stops zero-padded parts such as "0001", which parseInt alone would read
        // as 1.
        if (part.size() > 3 || !parseInt(part, 0, 255, &v)) return false;
        ++parts;
        if (dot == std::string::npos) break;
        i = dot + 1;
    }
    return parts == 4;
}

// With no host name stored the Name element is left out altogether, not sent empty.
BuiltReply hostname(const SoapRequest&, ReplyContext& c) {
    const std::string& name = c.state->network.hostName;
    return answer("<tds:GetHostnameResponse><tds:HostnameInformation><tt:FromDHCP>false</tt:FromDHCP>" +
                  (name.empty() ? std::string() : "<tt:Name>" + e(name) + "</tt:Name>") +
                  "</tds:HostnameInformation></tds:GetHostnameResponse>");
}

BuiltReply setHostname(const SoapRequest& r, ReplyContext& c) {
    const XmlNode* name = r.operation.find("Name");
    // A missing and an empty Name are refused alike, so this operation cannot clear the stored
    // host name.
    if (!name || name->text.empty()) return invalidArgument("no host name");
    c.state->network.hostName = name->text;
    return answer("<tds:SetHostnameResponse/>");
}

BuiltReply gateway(const SoapRequest&, ReplyContext& c) {
    return answer("<tds:GetNetworkDefaultGatewayResponse><tds:NetworkGateway><tt:IPv4Address>" +
                  e(c.state->network.gateway) +
                  "</tt:IPv4Address></tds:NetworkGateway></tds:GetNetworkDefaultGatewayResponse>");
}

// The address is checked before it is stored, so a refused request leaves the previous gateway in
// place for GetNetworkDefaultGateway to report.
BuiltReply setGateway(const SoapRequest& r, ReplyContext& c) {
    const std::string address = r.argument("IPv4Address");
    if (!dottedIpv4(address)) return invalidArgument("bad gateway " + address);
    c.state->network.gateway = address;
    return answer("<tds:SetNetworkDefaultGatewayResponse/>");
}

BuiltReply dns(const SoapRequest&, ReplyContext& c) {
    const NetworkState& n = c.state->network;
    std::string body = "<tds:GetDNSResponse><tds:DNSInformation><tt:FromDHCP>" + flag(n.dnsFromDhcp) +
                       "</tt:FromDHCP>";
    // The search domain is optional in the answer and must stand between FromDHCP and DNSManual,
    // the order the ONVIF schema gives these elements.
    if (!n.searchDomain.empty()) body += "<tt:SearchDomain>" + e(n.searchDomain) + "</tt:SearchDomain>";
    body += "<tt:DNSManual><tt:Type>IPv4</tt:Type><tt:IPv4Address>" + e(n.dns) +
            "</tt:IPv4Address></tt:DNSManual></tds:DNSInformation></tds:GetDNSResponse>";
    return answer(body);
}

// Both arguments are checked before either is stored; a good FromDHCP next to a bad address
// changes nothing.
BuiltReply setDns(const SoapRequest& r, ReplyContext& c) {
    bool fromDhcp = false;
    if (!parseFlag(r.argument("FromDHCP"), &fromDhcp)) return invalidArgument("FromDHCP is not a boolean");
    const std::string address = r.argument("IPv4Address");
    if (!dottedIpv4(address)) return invalidArgument("bad DNS server " + address);
    c.state->network.dnsFromDhcp = fromDhcp;
    c.state->network.dns = address;
    return answer("<tds:SetDNSResponse/>");
}

// The interface token serves as its display name too, and it is the value setInterfaces expects
// back as InterfaceToken.
BuiltReply interfaces(const SoapRequest&, ReplyContext& c) {
    const NetworkState& n = c.state->network;
    return answer("<tds:GetNetworkInterfacesResponse><tds:NetworkInterfaces token=\"" + e(n.interfaceToken) +
                  "\"><tt:Enabled>true</tt:Enabled><tt:Info><tt:Name>" + e(n.interfaceToken) +
                  "</tt:Name><tt:HwAddress>" + e(n.hwAddress) + "</tt:HwAddress><tt:MTU>1500</tt:MTU></tt:Info>"
                  "<tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Config><tt:Manual><tt:Address>" + e(n.address) +
                  "</tt:Address><tt:PrefixLength>" + std::to_string(n.prefixLength) +
                  "</tt:PrefixLength></tt:Manual><tt:DHCP>" + flag(n.dhcp) +
                  "</tt:DHCP></tt:Config></tt:IPv4></tds:NetworkInterfaces></tds:GetNetworkInterfacesResponse>");
}

BuiltReply setInterfaces(const SoapRequest& r, ReplyContext& c) {
    // All changes are made on a copy, because the parsers below write straight into its fields.
    // With prefix length 24 and DHCP "yes", the copy already holds 24 when the request is refused,
    // but the camera's state still has its old prefix.
    NetworkState next = c.state->network;
    if (r.argument("InterfaceToken") != next.interfaceToken) return invalidArgument("no such interface");
    const XmlNode* manual = r.operation.find("Manual");
    if (!manual) return invalidArgument("no manual address");
    // Address and PrefixLength are looked up under Manual, not under the whole operation, so
    // elements of the same name elsewhere in the request are not taken for them.
    const XmlNode* address = manual->find("Address");
    const XmlNode* prefix = manual->find("PrefixLength");
    if (!address || !dottedIpv4(address->text)) return invalidArgument("bad address");
    if (!prefix || !parseInt(prefix->text, 0, 32, &next.prefixLength)) return invalidArgument("bad prefix length");
    if (!parseFlag(r.argument("DHCP"), &next.dhcp)) return invalidArgument("DHCP is not a boolean");
    next.address = address->text;
    // The single point where the new settings become visible; every check has to come before it.
    c.state->network = next;
    return answer("<tds:SetNetworkInterfacesResponse><tds:RebootNeeded>false</tds:RebootNeeded>"
                  "</tds:SetNetworkInterfacesResponse>");
}

BuiltReply ntp(const SoapRequest&, ReplyContext& c) {
    const NetworkState& n = c.state->network;
    // The element that carries the server depends on the stored type: "IPv4" gives tt:IPv4Address,
    // anything else tt:DNSname. It is used for both the opening and the closing tag.
    const char* element = n.ntpType == "IPv4" ? "IPv4Address" : "DNSname";
    return answer("<tds:GetNTPResponse><tds:NTPInformation><tt:FromDHCP>false</tt:FromDHCP><tt:NTPManual><tt:Type>" +
                  e(n.ntpType) + "</tt:Type><tt:" + element + ">" + e(n.ntpServer) + "</tt:" + element +
                  "></tt:NTPManual></tds:NTPInformation></tds:GetNTPResponse>");
}

BuiltReply setNtp(const SoapRequest& r, ReplyContext& c) {
    const std::string type = r.argument("Type");
    // The type picks which argument holds the server. An unknown type reads DNSname here and is
    // then refused by the next check, whatever it found.
    const std::string server = r.argument(type == "IPv4" ? "IPv4Address" : "DNSname");
    if ((type != "IPv4" && type != "DNS") || server.empty()) return invalidArgument("bad NTP server");
    // Only an IPv4 server has its form checked; a DNS name just has to be non-empty.
    if (type == "IPv4" && !dottedIpv4(server)) return invalidArgument("bad NTP address");
    c.state->network.ntpType = type;
    c.state->network.ntpServer = server;
    return answer("<tds:SetNTPResponse/>");
}

// Writes the stored clock fields as they stand and does not consult the host's clock, so the
// answer stays the same until the state is changed.
BuiltReply systemDateAndTime(const SoapRequest&, ReplyContext& c) {
    const ClockState& k = c.state->clock;
    std::string body = "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>" +
                       e(k.dateTimeType) + "</tt:DateTimeType><tt:DaylightSavings>" + flag(k.daylightSavings) +
                       "</tt:DaylightSavings>";
    if (!k.timeZone.empty()) body += "<tt:TimeZone><tt:TZ>" + e(k.timeZone) + "</tt:TZ></tt:TimeZone>";
    body += "<tt:UTCDateTime><tt:Time><tt:Hour>" + std::to_string(k.hour) + "</tt:Hour><tt:Minute>" +
            std::to_string(k.minute) + "</tt:Minute><tt:Second>" + std::to_string(k.second) +
            "</tt:Second></tt:Time><tt:Date><tt:Year>" + std::to_string(k.year) + "</tt:Year><tt:Month>" +
            std::to_string(k.month) + "</tt:Month><tt:Day>" + std::to_string(k.day) +
            "</tt:Day></tt:Date></tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>";
    return answer(body);
}

// Builds the new clock on a copy and stores it once everything has been accepted, as setInterfaces
// does with the network settings.
BuiltReply setSystemDateAndTime(const SoapRequest& r, ReplyContext& c) {
    ClockState next = c.state->clock;
    next.dateTimeType = r.argument("DateTimeType");
    if (next.dateTimeType != "Manual" && next.dateTimeType != "NTP") return invalidArgument("bad DateTimeType");
    if (!parseFlag(r.argument("DaylightSavings"), &next.daylightSavings))
        return invalidArgument("DaylightSavings is not a boolean");
    // An absent TZ keeps the stored time zone, while an empty one clears it, after which
    // systemDateAndTime leaves the TimeZone element out.
    if (const XmlNode* tz = r.operation.find("TZ")) next.timeZone = tz->text;
    const XmlNode* utc = r.operation.find("UTCDateTime");
    // Date and time are read for Manual alone. With NTP a UTCDateTime in the request is ignored
    // and the stored date and time are kept.
    if (next.dateTimeType == "Manual") {
        if (!utc) return invalidArgument("manual time without UTCDateTime");
        // Each row is an element name, the field of the copy it fills, and the lowest and highest
        // value allowed. The pointers lead into next, so the table must not outlive it.
        const std::pair<const char*, std::pair<int*, std::pair<int, int>>> fields[] = {
            {"Year", {&next.year, {1970, 2100}}}, {"Month", {&next.month, {1, 12}}},
            {"Day", {&next.day, {1, 31}}},        {"Hour", {&next.hour, {0, 23}}},
            {"Minute", {&next.minute, {0, 59}}},  {"Second", {&next.second, {0, 60}}}};
        for (const auto& f : fields) {
            // The first missing or out-of-range field ends the request and is named in the
            // refusal. Hour 24 gives "bad Hour"; the year, month and day already written are
            // dropped with the copy.
            const XmlNode* n = utc->find(f.first);
            if (!n || !parseInt(n->text, f.second.second.first, f.second.second.second, f.second.first))
                return invalidArgument(std::string("bad ") + f.first);
        }
    }
    c.state->clock = next;
    return answer("<tds:SetSystemDateAndTimeResponse/>");
}

// Serves two operations: the response element takes its name from the action, and the text is
// "Rebooting" for SystemReboot and "Resetting" otherwise. The camera's state is not touched.
BuiltReply message(const SoapRequest& r, ReplyContext&) {
    return answer("<tds:" + r.action + "Response><tds:Message>" +
                  (r.action == "SystemReboot" ? "Rebooting" : "Resetting") + "</tds:Message></tds:" + r.action +
                  "Response>");
}

// Names the same interface as GetNetworkInterfaces, so a client can match the two answers.
BuiltReply zeroConfiguration(const SoapRequest&, ReplyContext& c) {
    return answer("<tds:GetZeroConfigurationResponse><tds:ZeroConfiguration><tt:InterfaceToken>" +
                  e(c.state->network.interfaceToken) + "</tt:InterfaceToken><tt:Enabled>false</tt:Enabled>"
                  "</tds:ZeroConfiguration></tds:GetZeroConfigurationResponse>");
}

BuiltReply protocols(const SoapRequest&, ReplyContext&) {
    return answer("<tds:GetNetworkProtocolsResponse><tds:NetworkProtocols><tt:Name>HTTP</tt:Name><tt:Enabled>true"
                  "</tt:Enabled><tt:Port>80</tt:Port></tds:NetworkProtocols></tds:GetNetworkProtocolsResponse>");
}

BuiltReply scopes(const SoapRequest&, ReplyContext& c) {
    std::string body = "<tds:GetScopesResponse>";
    // One Scopes element is written per item, in the order scopeItems returns them, each marked as
    // fixed or configurable.
    for (const ScopeItem& item : scopeItems(c.state->scopes))
        body += std::string("<tds:Scopes><tt:ScopeDef>") + (item.fixed ? "Fixed" : "Configurable") +
                "</tt:ScopeDef><tt:ScopeItem>" + e(item.uri) + "</tt:ScopeItem></tds:Scopes>";
    return answer(body + "</tds:GetScopesResponse>");
}

}  // namespace

// Keys are the exact namespace and local name of the operation element. Assigning through
// operator[] replaces a builder already held under the same key, so the order in which groups are
// added matters if two of them share an operation.
void addSystemReplies(ReplyTable& t) {
    t[{ns::kDevice, "SystemReboot"}] = message;
    t[{ns::kDevice, "HardReset"}] = message;
    t[{ns::kDevice, "GetZeroConfiguration"}] = zeroConfiguration;
    t[{ns::kDevice, "GetNetworkProtocols"}] = protocols;
    t[{ns::kDevice, "GetScopes"}] = scopes;
    t[{ns::kDevice, "GetHostname"}] = hostname;
    t[{ns::kDevice, "SetHostname"}] = setHostname;
    t[{ns::kDevice, "GetNetworkDefaultGateway"}] = gateway;
    t[{ns::kDevice, "SetNetworkDefaultGateway"}] = setGateway;
    t[{ns::kDevice, "GetDNS"}] = dns;
    t[{ns::kDevice, "SetDNS"}] = setDns;
    t[{ns::kDevice, "GetNetworkInterfaces"}] = interfaces;
    t[{ns::kDevice, "SetNetworkInterfaces"}] = setInterfaces;
    t[{ns::kDevice, "GetNTP"}] = ntp;
    t[{ns::kDevice, "SetNTP"}] = setNtp;
    t[{ns::kDevice, "GetSystemDateAndTime"}] = systemDateAndTime;
    t[{ns::kDevice, "SetSystemDateAndTime"}] = setSystemDateAndTime;
}

}  // namespace fake_onvif
