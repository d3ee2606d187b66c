#include "igd_stub.h"

namespace fake_http {

namespace {

constexpr const char kServiceType[] = "urn:schemas-upnp-org:service:WANIPConnection:1";
constexpr const char kDescriptionPath[] = "/rootDesc.xml";
constexpr const char kControlPath[] = "/ctl/IPConn";

std::string description() {
    return std::string(R"(<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<device>
<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
<serviceList><service>
<serviceType>)") + kServiceType + R"(</serviceType>
<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>
<controlURL>)" + kControlPath + R"(</controlURL>
<eventSubURL>/evt/IPConn</eventSubURL>
<SCPDURL>/WANIPCn.xml</SCPDURL>
</service></serviceList>
</device></deviceList>
</device></deviceList>
</device>
</root>
)";
}

std::string envelope(const std::string& body) {
    return R"(<?xml version="1.0"?>
<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>)" +
           body + "</s:Body></s:Envelope>";
}

std::string response(const std::string& action, const std::string& inner = "") {
    return envelope("<u:" + action + "Response xmlns:u=\"" + kServiceType + "\">" + inner + "</u:" + action +
                    "Response>");
}

std::string fault(int code, const std::string& text) {
    return envelope(
        "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
        "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
        std::to_string(code) + "</errorCode><errorDescription>" + text +
        "</errorDescription></UPnPError></detail></s:Fault>");
}

// The text of the first <name> element of a control body.
std::string argument(const std::string& body, const std::string& name) {
    const std::string open = "<" + name + ">";
    const auto at = body.find(open);
    if (at == std::string::npos) return "";
    const auto from = at + open.size();
    const auto end = body.find("</" + name + ">", from);
    return end == std::string::npos ? "" : body.substr(from, end - from);
}

// The action named by the SOAPAction header: "<service type>#<action>".
std::string actionOf(const Request& req) {
    const auto headers = headersOf(req);
    const auto it = headers.find("soapaction");
    if (it == headers.end()) return "";
    std::string v = it->second;
    const auto hash = v.find('#');
    if (hash == std::string::npos) return "";
    v = v.substr(hash + 1);
    while (!v.empty() && (v.back() == '"' || v.back() == ' ')) v.pop_back();
    return v;
}

Answer xml(int status, std::string body) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.headers.emplace_back("Content-Type", "text/xml; charset=\"utf-8\"");
    return a;
}

}  // namespace

bool IgdStub::start(Options options) {
    options_ = std::move(options);
    Server::Options o;
    o.answer = [this](int, const Request& req) { return answer(req); };
    return server_.start(o);
}

void IgdStub::stop() { server_.stop(); }

std::string IgdStub::descriptionUrl() const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + kDescriptionPath;
}

Answer IgdStub::answer(const Request& req) {
    const std::string target(req.target());
    if (req.method() == http::verb::get && target == kDescriptionPath) return xml(200, description());
    if (req.method() != http::verb::post || target != kControlPath) return xml(404, "not here");
    const std::string action = actionOf(req);
    const std::string& body = req.body();
    std::lock_guard<std::mutex> l(mu_);
    actions_.push_back(action);
    if (action == "GetExternalIPAddress")
        return xml(200, response(action, "<NewExternalIPAddress>" + options_.externalIp + "</NewExternalIPAddress>"));
    if (action == "AddPortMapping") {
        added_.push_back({argument(body, "NewExternalPort"), argument(body, "NewInternalPort"),
                          argument(body, "NewInternalClient"), argument(body, "NewProtocol")});
        if (options_.failAdd) return xml(500, fault(718, "ConflictInMappingEntry"));
        return xml(200, response(action));
    }
    if (action == "DeletePortMapping") {
        deleted_.push_back(argument(body, "NewExternalPort"));
        return xml(200, response(action));
    }
    return xml(500, fault(401, "Invalid Action"));
}

std::vector<std::string> IgdStub::actions() const {
    std::lock_guard<std::mutex> l(mu_);
    return actions_;
}

std::vector<IgdStub::Added> IgdStub::added() const {
    std::lock_guard<std::mutex> l(mu_);
    return added_;
}

std::vector<std::string> IgdStub::deletedPorts() const {
    std::lock_guard<std::mutex> l(mu_);
    return deleted_;
}

}  // namespace fake_http
