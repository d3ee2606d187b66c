#include "onvif_replies.h"

#include <functional>
#include <map>
#include <utility>

#include "wire_names.h"

namespace fake_onvif {

namespace {

using Builder = std::function<std::string(const SoapRequest&, const ReplyContext&)>;
using Key = std::pair<std::string, std::string>;

std::string e(const std::string& s) { return xmlEscape(s); }

std::string capabilities(const SoapRequest&, const ReplyContext& c) {
    return "<tds:GetCapabilitiesResponse><tds:Capabilities>"
           "<tt:Device><tt:XAddr>" + c.base + "/onvif/device_service</tt:XAddr></tt:Device>"
           "<tt:Events><tt:XAddr>" + c.base + "/onvif/Events</tt:XAddr></tt:Events>"
           "<tt:Imaging><tt:XAddr>" + c.base + "/onvif/Imaging</tt:XAddr></tt:Imaging>"
           "<tt:Media><tt:XAddr>" + c.base + "/onvif/Media</tt:XAddr></tt:Media>"
           "<tt:PTZ><tt:XAddr>" + c.base + "/onvif/PTZ</tt:XAddr></tt:PTZ>"
           "</tds:Capabilities></tds:GetCapabilitiesResponse>";
}

std::string services(const SoapRequest&, const ReplyContext& c) {
    const std::pair<const char*, const char*> list[] = {
        {ns::kDevice, "/onvif/device_service"}, {ns::kMedia, "/onvif/Media"}, {ns::kPtz, "/onvif/PTZ"},
        {ns::kImaging, "/onvif/Imaging"}, {ns::kEvents, "/onvif/Events"},
    };
    std::string body = "<tds:GetServicesResponse>";
    for (const auto& s : list)
        body += std::string("<tds:Service><tds:Namespace>") + s.first + "</tds:Namespace><tds:XAddr>" + c.base +
                s.second + "</tds:XAddr><tds:Version><tt:Major>2</tt:Major><tt:Minor>60</tt:Minor></tds:Version>"
                           "</tds:Service>";
    return body + "</tds:GetServicesResponse>";
}

std::string deviceInformation(const SoapRequest&, const ReplyContext& c) {
    return "<tds:GetDeviceInformationResponse><tds:Manufacturer>" + e(c.info.manufacturer) + "</tds:Manufacturer>"
           "<tds:Model>" + e(c.info.model) + "</tds:Model><tds:FirmwareVersion>" + e(c.info.firmwareVersion) +
           "</tds:FirmwareVersion><tds:SerialNumber>" + e(c.info.serialNumber) + "</tds:SerialNumber>"
           "<tds:HardwareId>" + e(c.info.hardwareId) + "</tds:HardwareId></tds:GetDeviceInformationResponse>";
}

std::string profile(const std::string& token, const std::string& name, int width) {
    return "<trt:Profiles token=\"" + token + "\" fixed=\"true\"><tt:Name>" + name + "</tt:Name>"
           "<tt:VideoEncoderConfiguration token=\"enc_" + token + "\"><tt:Name>enc</tt:Name><tt:Encoding>H264"
           "</tt:Encoding><tt:Resolution><tt:Width>" + std::to_string(width) + "</tt:Width><tt:Height>" +
           std::to_string(width * 9 / 16) + "</tt:Height></tt:Resolution></tt:VideoEncoderConfiguration>"
           "<tt:PTZConfiguration token=\"ptz\"><tt:Name>ptz</tt:Name>"
           "<tt:PanTiltLimits><tt:Range><tt:XRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:XRange>"
           "<tt:YRange><tt:Min>-0.5</tt:Min><tt:Max>0.5</tt:Max></tt:YRange></tt:Range></tt:PanTiltLimits>"
           "<tt:ZoomLimits><tt:Range><tt:XRange><tt:Min>0</tt:Min><tt:Max>1</tt:Max></tt:XRange></tt:Range>"
           "</tt:ZoomLimits></tt:PTZConfiguration></trt:Profiles>";
}

std::string profiles(const SoapRequest&, const ReplyContext&) {
    return "<trt:GetProfilesResponse>" + profile("Profile_1", "mainStream", 1920) +
           profile("Profile_2", "subStream", 640) + "</trt:GetProfilesResponse>";
}

std::string streamUri(const SoapRequest&, const ReplyContext& c) {
    return "<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>" + e(c.rtspUri) + "</tt:Uri>"
           "<tt:InvalidAfterConnect>false</tt:InvalidAfterConnect><tt:InvalidAfterReboot>false"
           "</tt:InvalidAfterReboot><tt:Timeout>PT0S</tt:Timeout></trt:MediaUri></trt:GetStreamUriResponse>";
}

std::string snapshotUri(const SoapRequest& r, const ReplyContext& c) {
    return "<trt:GetSnapshotUriResponse><trt:MediaUri><tt:Uri>" + c.base + "/snapshot/" +
           e(r.argument("ProfileToken")) + ".jpg</tt:Uri></trt:MediaUri></trt:GetSnapshotUriResponse>";
}

std::string videoSources(const SoapRequest&, const ReplyContext&) {
    return "<trt:GetVideoSourcesResponse><trt:VideoSources token=\"VideoSourceToken_1\">"
           "<tt:Framerate>25</tt:Framerate><tt:Resolution><tt:Width>1920</tt:Width><tt:Height>1080</tt:Height>"
           "</tt:Resolution><tt:Imaging><tt:Brightness>50</tt:Brightness><tt:ColorSaturation>60"
           "</tt:ColorSaturation><tt:Contrast>40</tt:Contrast><tt:Sharpness>30</tt:Sharpness></tt:Imaging>"
           "</trt:VideoSources></trt:GetVideoSourcesResponse>";
}

std::string imagingOptions(const SoapRequest&, const ReplyContext&) {
    std::string body = "<timg:GetOptionsResponse><timg:ImagingOptions>";
    for (const char* n : {"Brightness", "ColorSaturation", "Contrast", "Sharpness"})
        body += std::string("<tt:") + n + "><tt:Min>0</tt:Min><tt:Max>100</tt:Max></tt:" + n + ">";
    return body + "</timg:ImagingOptions></timg:GetOptionsResponse>";
}

std::string imagingSettings(const SoapRequest&, const ReplyContext&) {
    return "<timg:GetImagingSettingsResponse><timg:ImagingSettings><tt:Brightness>50</tt:Brightness>"
           "<tt:ColorSaturation>60</tt:ColorSaturation><tt:Contrast>40</tt:Contrast><tt:Sharpness>30"
           "</tt:Sharpness></timg:ImagingSettings></timg:GetImagingSettingsResponse>";
}

std::string createPullPoint(const SoapRequest&, const ReplyContext& c) {
    return "<tev:CreatePullPointSubscriptionResponse><tev:SubscriptionReference><wsa5:Address>" + c.base +
           "/onvif/Events/pullpoint_1</wsa5:Address></tev:SubscriptionReference><wsnt:CurrentTime>"
           "2030-01-01T00:00:00Z</wsnt:CurrentTime><wsnt:TerminationTime>" + e(c.event.terminationTime) +
           "</wsnt:TerminationTime></tev:CreatePullPointSubscriptionResponse>";
}

std::string pullMessages(const SoapRequest&, const ReplyContext& c) {
    const EventScript& ev = c.event;
    return "<tev:PullMessagesResponse><tev:CurrentTime>2030-01-01T00:00:01Z</tev:CurrentTime>"
           "<tev:TerminationTime>" + e(ev.terminationTime) + "</tev:TerminationTime><wsnt:NotificationMessage>"
           "<wsnt:Topic Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet\">"
           "tns1:RuleEngine/CellMotionDetector/Motion</wsnt:Topic><wsnt:Message><tt:Message "
           "UtcTime=\"2030-01-01T00:00:01Z\" PropertyOperation=\"Changed\"><tt:Source><tt:SimpleItem Name=\"" +
           e(ev.sourceName) + "\" Value=\"" + e(ev.sourceValue) + "\"/></tt:Source><tt:Data><tt:SimpleItem Name=\"" +
           e(ev.dataName) + "\" Value=\"" + e(ev.dataValue) + "\"/></tt:Data></tt:Message></wsnt:Message>"
           "</wsnt:NotificationMessage></tev:PullMessagesResponse>";
}

std::string presets(const SoapRequest&, const ReplyContext&) {
    std::string body = "<tptz:GetPresetsResponse>";
    for (int i = 1; i <= 2; ++i) {
        const std::string n = std::to_string(i);
        body += "<tptz:Preset token=\"" + n + "\"><tt:Name>preset" + n + "</tt:Name><tt:PTZPosition>"
                "<tt:PanTilt x=\"0." + n + "\" y=\"-0." + n + "\"/><tt:Zoom x=\"0.0" + n + "\"/></tt:PTZPosition>"
                "</tptz:Preset>";
    }
    return body + "</tptz:GetPresetsResponse>";
}

std::string setPreset(const SoapRequest& r, const ReplyContext&) {
    const std::string token = r.argument("PresetToken");
    return "<tptz:SetPresetResponse><tptz:PresetToken>" + (token.empty() ? std::string("3") : e(token)) +
           "</tptz:PresetToken></tptz:SetPresetResponse>";
}

// An operation whose answer carries nothing: "<prefix:<Name>Response/>".
Builder empty(const char* prefix) {
    return [prefix](const SoapRequest& r, const ReplyContext&) {
        return std::string("<") + prefix + ":" + r.action + "Response/>";
    };
}

const std::map<Key, Builder>& table() {
    static const std::map<Key, Builder> t = {
        {{ns::kDevice, "GetCapabilities"}, capabilities},
        {{ns::kDevice, "GetServices"}, services},
        {{ns::kDevice, "GetDeviceInformation"}, deviceInformation},
        {{ns::kDevice, "SystemReboot"}, [](const SoapRequest&, const ReplyContext&) {
             return std::string("<tds:SystemRebootResponse><tds:Message>Rebooting</tds:Message>"
                                "</tds:SystemRebootResponse>");
         }},
        {{ns::kMedia, "GetProfiles"}, profiles},
        {{ns::kMedia, "GetStreamUri"}, streamUri},
        {{ns::kMedia, "GetSnapshotUri"}, snapshotUri},
        {{ns::kMedia, "GetVideoSources"}, videoSources},
        {{ns::kImaging, "GetOptions"}, imagingOptions},
        {{ns::kImaging, "GetImagingSettings"}, imagingSettings},
        {{ns::kEvents, "CreatePullPointSubscription"}, createPullPoint},
        {{ns::kEvents, "PullMessages"}, pullMessages},
        {{ns::kPtz, "GetPresets"}, presets},
        {{ns::kPtz, "SetPreset"}, setPreset},
        {{ns::kPtz, "GotoPreset"}, empty("tptz")},
        {{ns::kPtz, "RemovePreset"}, empty("tptz")},
        {{ns::kPtz, "GotoHomePosition"}, empty("tptz")},
        {{ns::kPtz, "SetHomePosition"}, empty("tptz")},
        {{ns::kPtz, "ContinuousMove"}, empty("tptz")},
        {{ns::kPtz, "RelativeMove"}, empty("tptz")},
        {{ns::kPtz, "AbsoluteMove"}, empty("tptz")},
        {{ns::kPtz, "Stop"}, empty("tptz")},
    };
    return t;
}

}  // namespace

std::string envelope(const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<env:Envelope xmlns:env=\"") + ns::kSoap +
           "\" xmlns:tt=\"" + ns::kSchema + "\" xmlns:tds=\"" + ns::kDevice + "\" xmlns:trt=\"" + ns::kMedia +
           "\" xmlns:tev=\"" + ns::kEvents + "\" xmlns:tptz=\"" + ns::kPtz + "\" xmlns:timg=\"" + ns::kImaging +
           "\" xmlns:wsa5=\"" + ns::kAddressing2005 + "\" xmlns:wsnt=\"" + ns::kNotification +
           "\" xmlns:ter=\"http://www.onvif.org/ver10/error\" xmlns:tns1=\"http://www.onvif.org/ver10/topics\">"
           "<env:Body>" + body + "</env:Body></env:Envelope>\r\n";
}

std::string faultEnvelope(const std::string& subcode, const std::string& reason) {
    return envelope("<env:Fault><env:Code><env:Value>env:Sender</env:Value><env:Subcode><env:Value>" + e(subcode) +
                    "</env:Value></env:Subcode></env:Code><env:Reason><env:Text xml:lang=\"en\">" + e(reason) +
                    "</env:Text></env:Reason></env:Fault>");
}

std::optional<std::string> builtInReply(const SoapRequest& request, const ReplyContext& context) {
    const auto it = table().find({request.actionNs, request.action});
    if (it == table().end()) return std::nullopt;
    return envelope(it->second(request, context));
}

}  // namespace fake_onvif
