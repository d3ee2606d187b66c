/*
 * Turns a parsed SOAP request into a reply from the camera's scripted state. builtInReply() looks
 * the request up by namespace and operation in a table that is filled once, and the handler found
 * there builds body XML from the context, or changes the state and confirms it. answer() and
 * invalidArgument() wrap the result in the shared envelope, which declares the prefixes that the
 * bodies use. Handlers write XML as plain text, so free text has to be escaped by the handler
 * before it goes in.
 */
#include "onvif_replies.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "profile_configurations.h"
#include "profile_streams.h"
#include "reply_table.h"
#include "wire_names.h"

namespace fake_onvif {

namespace {

std::string e(const std::string& s) { return xmlEscape(s); }

// One row feeds both GetCapabilities and GetServices, so the two lists agree on which services
// exist and where.
struct Service {
    const char* ns;
    const char* path;
    const char* capability;  // element of GetCapabilities
    // Points to the switch in CameraState that turns the service on; null means that it has no
    // switch and is always listed.
    bool CameraState::*offered;
};

// Rows are written out in this order. The switches affect just these listings: builtInReply() does
// not look at them, so a service that is not listed still answers if it is called.
const Service kServices[] = {
    {ns::kDevice, "/onvif/device_service", "Device", nullptr},
    {ns::kEvents, "/onvif/Events", "Events", &CameraState::eventsService},
    {ns::kImaging, "/onvif/Imaging", "Imaging", &CameraState::imagingService},
    {ns::kMedia, "/onvif/Media", "Media", &CameraState::mediaService},
    {ns::kPtz, "/onvif/PTZ", "PTZ", &CameraState::ptzService},
};

// The null test has to come first, as a null member pointer must not be applied to the state.
bool offered(const Service& s, const CameraState& state) { return !s.offered || state.*(s.offered); }

// Each address is the context's base followed by the row's path, so base must not end in a slash.
BuiltReply capabilities(const SoapRequest&, ReplyContext& c) {
    std::string body = "<tds:GetCapabilitiesResponse><tds:Capabilities>";
    for (const Service& s : kServices)
        if (offered(s, *c.state))
            body += std::string("<tt:") + s.capability + "><tt:XAddr>" + c.base + s.path + "</tt:XAddr></tt:" +
                    s.capability + ">";
    return answer(body + "</tds:Capabilities></tds:GetCapabilitiesResponse>");
}

// The version is the same fixed 2.60 for every service.
BuiltReply services(const SoapRequest&, ReplyContext& c) {
    std::string body = "<tds:GetServicesResponse>";
    for (const Service& s : kServices)
        if (offered(s, *c.state))
            body += std::string("<tds:Service><tds:Namespace>") + s.ns + "</tds:Namespace><tds:XAddr>" + c.base +
                    s.path + "</tds:XAddr><tds:Version><tt:Major>2</tt:Major><tt:Minor>60</tt:Minor></tds:Version>"
                             "</tds:Service>";
    return answer(body + "</tds:GetServicesResponse>");
}

BuiltReply deviceInformation(const SoapRequest&, ReplyContext& c) {
    return answer("<tds:GetDeviceInformationResponse><tds:Manufacturer>" + e(c.info.manufacturer) +
                  "</tds:Manufacturer><tds:Model>" + e(c.info.model) + "</tds:Model><tds:FirmwareVersion>" +
                  e(c.info.firmwareVersion) + "</tds:FirmwareVersion><tds:SerialNumber>" + e(c.info.serialNumber) +
                  "</tds:SerialNumber><tds:HardwareId>" + e(c.info.hardwareId) +
                  "</tds:HardwareId></tds:GetDeviceInformationResponse>");
}

BuiltReply profiles(const SoapRequest&, ReplyContext& c) {
    std::string body = "<trt:GetProfilesResponse>";
    for (const ProfileScript& p : c.state->profiles) body += profileXml(p, *c.state);
    return answer(body + "</trt:GetProfilesResponse>");
}

// There are two modes. Without rtspBase every profile gets the same rtspUri and the token is not
// looked at. With it, the token must name a profile, and the URI depends on that profile's place
// in the list.
BuiltReply streamUri(const SoapRequest& r, ReplyContext& c) {
    std::string uri = c.rtspUri;
    if (!c.rtspBase.empty()) {
        const std::string token = r.argument("ProfileToken");
        const auto& profiles = c.state->profiles;
        const auto it = std::find_if(profiles.begin(), profiles.end(),
                                     [&](const ProfileScript& p) { return p.token == token; });
        if (it == profiles.end()) return invalidArgument("no profile " + token);
        // Streams are counted from 1 while the iterator distance counts from 0, so the third
        // profile (distance 2) gets streamPath(3). Reordering the profiles therefore changes their
        // URIs.
        uri = c.rtspBase + streamPath(static_cast<int>(it - profiles.begin()) + 1);
    }
    return answer("<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>" + e(uri) + "</tt:Uri>"
                  "<tt:InvalidAfterConnect>false</tt:InvalidAfterConnect><tt:InvalidAfterReboot>false"
                  "</tt:InvalidAfterReboot><tt:Timeout>PT0S</tt:Timeout></trt:MediaUri></trt:GetStreamUriResponse>");
}

// The token goes into the path as the client sent it, escaped but not compared with the known
// profiles.
BuiltReply snapshotUri(const SoapRequest& r, ReplyContext& c) {
    return answer("<trt:GetSnapshotUriResponse><trt:MediaUri><tt:Uri>" + c.base + "/snapshot/" +
                  e(r.argument("ProfileToken")) + ".jpg</tt:Uri></trt:MediaUri></trt:GetSnapshotUriResponse>");
}

// Shared by GetVideoSources and GetImagingSettings, so both show the same values after a change.
std::string pictureValues(const ImagingState& i) {
    return "<tt:Brightness>" + numberText(i.brightness) + "</tt:Brightness><tt:ColorSaturation>" +
           numberText(i.colorSaturation) + "</tt:ColorSaturation><tt:Contrast>" + numberText(i.contrast) +
           "</tt:Contrast><tt:Sharpness>" + numberText(i.sharpness) + "</tt:Sharpness>";
}

BuiltReply videoSources(const SoapRequest&, ReplyContext& c) {
    std::string body = "<trt:GetVideoSourcesResponse>";
    // Sources are numbered from 1, and a count of 0 gives a valid response with no sources in it.
    // There is one ImagingState for the camera, so all sources report the same picture values.
    for (int i = 1; i <= c.state->videoSources; ++i) {
        const VideoSourceShape source = videoSourceShape(i);
        body += "<trt:VideoSources token=\"" + source.token + "\"><tt:Framerate>" + std::to_string(source.framerate) +
                "</tt:Framerate><tt:Resolution><tt:Width>" + std::to_string(source.width) + "</tt:Width><tt:Height>" +
                std::to_string(source.height) + "</tt:Height></tt:Resolution><tt:Imaging>" +
                pictureValues(c.state->imaging) + "</tt:Imaging></trt:VideoSources>";
    }
    return answer(body + "</trt:GetVideoSourcesResponse>");
}

BuiltReply imagingOptions(const SoapRequest&, ReplyContext& c) {
    const ImagingState& i = c.state->imaging;
    std::string body = "<timg:GetOptionsResponse><timg:ImagingOptions>";
    for (const char* n : {"Brightness", "ColorSaturation", "Contrast", "Sharpness"}) {
        // Lets a camera offer no Sharpness range. The settings replies still carry the Sharpness
        // value.
        if (std::string(n) == "Sharpness" && !i.sharpnessOption) continue;
        // One minimum and maximum serve all the fields, and setImagingSettings() checks against
        // the same pair.
        body += std::string("<tt:") + n + "><tt:Min>" + numberText(i.minimum) + "</tt:Min><tt:Max>" +
                numberText(i.maximum) + "</tt:Max></tt:" + n + ">";
    }
    return answer(body + "</timg:ImagingOptions></timg:GetOptionsResponse>");
}

BuiltReply imagingSettings(const SoapRequest&, ReplyContext& c) {
    return answer("<timg:GetImagingSettingsResponse><timg:ImagingSettings>" + pictureValues(c.state->imaging) +
                  "</timg:ImagingSettings></timg:GetImagingSettingsResponse>");
}

// All or nothing: changes are collected in a copy that replaces the state after the last field has
// passed. With a range of 0 to 100, a request for Brightness 60 and Contrast 120 is refused and
// Brightness keeps its old value.
BuiltReply setImagingSettings(const SoapRequest& r, ReplyContext& c) {
    ImagingState next = c.state->imaging;
    const std::pair<const char*, double ImagingState::*> fields[] = {
        {"Brightness", &ImagingState::brightness}, {"ColorSaturation", &ImagingState::colorSaturation},
        {"Contrast", &ImagingState::contrast}, {"Sharpness", &ImagingState::sharpness}};
    for (const auto& f : fields) {
        const XmlNode* n = r.operation.find(f.first);
        // A setting that is not in the request keeps its current value.
        if (!n) continue;
        double v = 0;
        // Both ends of the range are allowed.
        if (!parseNumber(n->text, &v) || v < next.minimum || v > next.maximum)
            return invalidArgument(std::string(f.first) + " out of range");
        next.*(f.second) = v;
    }
    c.state->imaging = next;
    return answer("<timg:SetImagingSettingsResponse/>");
}

BuiltReply createPullPoint(const SoapRequest&, ReplyContext& c) {
    // Counts up before use, so each subscription gets its own address: with the counter at 0 the
    // first one ends in pullpoint_1.
    const int n = ++c.state->subscriptions;
    return answer("<tev:CreatePullPointSubscriptionResponse><tev:SubscriptionReference><wsa5:Address>" + c.base +
                  "/onvif/Events/pullpoint_" + std::to_string(n) + "</wsa5:Address></tev:SubscriptionReference>"
                  "<wsnt:CurrentTime>2030-01-01T00:00:00Z</wsnt:CurrentTime><wsnt:TerminationTime>" +
                  e(c.event.terminationTime) + "</wsnt:TerminationTime></tev:CreatePullPointSubscriptionResponse>");
}

// Answers at once with the context's single event, the same one on every call, and does not look
// at which subscription is asking.
BuiltReply pullMessages(const SoapRequest&, ReplyContext& c) {
    PullScript pull;
    pull.terminationTime = c.event.terminationTime;
    pull.notifications = {c.event};
    BuiltReply reply;
    reply.envelope = pullMessagesEnvelope(pull);
    return reply;
}

}  // namespace

// Numbers as cameras write them: no trailing zeros ("0.5", "50").
std::string numberText(double v) {
    // %g keeps six significant digits: 0.1234567 is written as 0.123457, and 1000000 as 1e+06.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The whole text must be a number. "0.5" passes, while "0.5x", "50 " and an empty string fail. On
// failure *out is left as it was, so callers can pass in a value that they want to keep.
bool parseNumber(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    *out = v;
    return true;
}

// body is inserted as it is, so its values must be escaped already and its prefixes must be among
// those that envelope() declares.
BuiltReply answer(const std::string& body) { return {200, envelope(body)}; }

// Sent with HTTP status 400. The reason may quote client input, as faultEnvelope() escapes it.
BuiltReply invalidArgument(const std::string& reason) { return {400, faultEnvelope("ter:InvalidArgVal", reason)}; }

// The returned handler keeps the pointer and not a copy of the text, so prefix must outlive the
// table; a string literal does.
ReplyBuilder emptyResponse(const char* prefix) {
    return [prefix](const SoapRequest& r, ReplyContext&) {
        // The action needs no escaping when it comes through the table, since it has already
        // matched a registered name. With prefix tptz, Stop gives <tptz:StopResponse/>.
        return answer(std::string("<") + prefix + ":" + r.action + "Response/>");
    };
}

// The same operation name may occur in several services, so the namespace is part of the key. A
// handler added here can rely on its request having matched both.
void addMediaReplies(ReplyTable& t) {
    t[{ns::kDevice, "GetCapabilities"}] = capabilities;
    t[{ns::kDevice, "GetServices"}] = services;
    t[{ns::kDevice, "GetDeviceInformation"}] = deviceInformation;
    t[{ns::kMedia, "GetProfiles"}] = profiles;
    t[{ns::kMedia, "GetStreamUri"}] = streamUri;
    t[{ns::kMedia, "GetSnapshotUri"}] = snapshotUri;
    t[{ns::kMedia, "GetVideoSources"}] = videoSources;
    t[{ns::kImaging, "GetOptions"}] = imagingOptions;
    t[{ns::kImaging, "GetImagingSettings"}] = imagingSettings;
    t[{ns::kImaging, "SetImagingSettings"}] = setImagingSettings;
    t[{ns::kEvents, "CreatePullPointSubscription"}] = createPullPoint;
    t[{ns::kEvents, "PullMessages"}] = pullMessages;
}

// A reply body that uses a new prefix needs its declaration added here, or the message is not
// well-formed for a namespace-aware parser.
std::string envelope(const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<env:Envelope xmlns:env=\"") + ns::kSoap +
           "\" xmlns:tt=\"" + ns::kSchema + "\" xmlns:tds=\"" + ns::kDevice + "\" xmlns:trt=\"" + ns::kMedia +
           "\" xmlns:tev=\"" + ns::kEvents + "\" xmlns:tptz=\"" + ns::kPtz + "\" xmlns:timg=\"" + ns::kImaging +
           "\" xmlns:wsa5=\"" + ns::kAddressing2005 + "\" xmlns:wsnt=\"" + ns::kNotification +
           "\" xmlns:ter=\"http://www.onvif.org/ver10/error\" xmlns:tns1=\"http://www.onvif.org/ver10/topics\">"
           "<env:Body>" + body + "</env:Body></env:Envelope>\r\n";
}

// Every fault is blamed on the sender, with the ONVIF code as its subcode. The subcode's ter
// prefix is declared by envelope().
std::string faultEnvelope(const std::string& subcode, const std::string& reason) {
    return envelope("<env:Fault><env:Code><env:Value>env:Sender</env:Value><env:Subcode><env:Value>" + e(subcode) +
                    "</env:Value></env:Subcode></env:Code><env:Reason><env:Text xml:lang=\"en\">" + e(reason) +
                    "</env:Text></env:Reason></env:Fault>");
}

// The clock and event times are fixed, so the output depends only on the script. An empty
// notification list gives a response with just the two times, like a pull that ran out without
// events.
std::string pullMessagesEnvelope(const PullScript& pull) {
    std::string body = "<tev:PullMessagesResponse><tev:CurrentTime>2030-01-01T00:00:01Z</tev:CurrentTime>"
                       "<tev:TerminationTime>" + e(pull.terminationTime) + "</tev:TerminationTime>";
    for (const EventScript& ev : pull.notifications) {
        body += "<wsnt:NotificationMessage><wsnt:Topic Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/"
                "ConcreteSet\">tns1:RuleEngine/CellMotionDetector/Motion</wsnt:Topic><wsnt:Message><tt:Message "
                "UtcTime=\"2030-01-01T00:00:01Z\" PropertyOperation=\"Changed\"><tt:Source><tt:SimpleItem Name=\"" +
                e(ev.sourceName) + "\" Value=\"" + e(ev.sourceValue) + "\"/></tt:Source><tt:Data>";
        // An event without a data name still has its Data element, but an empty one.
        if (!ev.dataName.empty())
            body += "<tt:SimpleItem Name=\"" + e(ev.dataName) + "\" Value=\"" + e(ev.dataValue) + "\"/>";
        body += "</tt:Data></tt:Message></wsnt:Message></wsnt:NotificationMessage>";
    }
    return envelope(body + "</tev:PullMessagesResponse>");
}

// Returns no value for an operation that is not in the table, which leaves it to the caller to
// choose the reply. Handlers change the state through the context and no lock is taken here, so
// calls that share a state must not overlap.
std::optional<BuiltReply> builtInReply(const SoapRequest& request, ReplyContext& context) {
    // Built on the first call and then only read. The order of the add calls matters if two of
    // them set the same key, as a later assignment replaces an earlier one.
    static const ReplyTable table = [] {
        ReplyTable t;
        addMediaReplies(t);
        addSystemReplies(t);
        addPtzReplies(t);
        return t;
    }();
    const auto it = table.find({request.actionNs, request.action});
    if (it == table.end()) return std::nullopt;
    return it->second(request, context);
}

}  // namespace fake_onvif
