// The PTZ service of the fake camera: presets, moves, the head's status, its
// node and configurations, answered from and stored into its state.
#include <algorithm>
#include <cstdio>

#include "profile_configurations.h"
#include "reply_table.h"
#include "wire_names.h"

namespace fake_onvif {

namespace {

std::string e(const std::string& s) { return xmlEscape(s); }

// Profile tokens are compared exactly, case included.
bool knownProfile(const CameraState& state, const std::string& token) {
    return std::any_of(state.profiles.begin(), state.profiles.end(),
                       [&](const ProfileScript& p) { return p.token == token; });
}

// Formats the clock fields as they stand, padded with zeros: year 2030, month 1, day 2, 03:04:05
// becomes 2030-01-02T03:04:05Z. Nothing is converted between time zones, so the fields are taken
// as UTC.
std::string utcTime(const ClockState& k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", k.year, k.month, k.day, k.hour, k.minute,
                  k.second);
    return buf;
}

// The head goes where it is sent, held at the ends of its ranges.
void pointAt(PtzState& ptz, double pan, double tilt, double zoom) {
    // With a range of -1 to 1, a pan of 1.5 ends at 1. std::clamp needs each minimum to be no
    // greater than its maximum, so a scripted state must keep them in that order.
    ptz.pan = std::clamp(pan, ptz.panMin, ptz.panMax);
    ptz.tilt = std::clamp(tilt, ptz.tiltMin, ptz.tiltMax);
    ptz.zoom = std::clamp(zoom, ptz.zoomMin, ptz.zoomMax);
}

// A preset with no name gets no Name element, while an empty name gives an empty one. The position
// is written in either case.
std::string presetXml(const PresetScript& p) {
    std::string xml = "<tptz:Preset token=\"" + e(p.token) + "\">";
    if (p.name) xml += "<tt:Name>" + e(*p.name) + "</tt:Name>";
    return xml + "<tt:PTZPosition><tt:PanTilt x=\"" + numberText(p.x) + "\" y=\"" + numberText(p.y) +
           "\"/><tt:Zoom x=\"" + numberText(p.z) + "\"/></tt:PTZPosition></tptz:Preset>";
}

BuiltReply presets(const SoapRequest&, ReplyContext& c) {
    std::string body = "<tptz:GetPresetsResponse>";
    for (const PresetScript& p : c.state->presets) body += presetXml(p);
    return answer(body + "</tptz:GetPresetsResponse>");
}

// An empty token asks for a new preset, and any other must name an existing one. The check for an
// unknown token comes before anything is changed, so a refused request leaves the list and the
// counter alone.
BuiltReply setPreset(const SoapRequest& r, ReplyContext& c) {
    std::string token = r.argument("PresetToken");
    auto& list = c.state->presets;
    auto it = std::find_if(list.begin(), list.end(), [&](const PresetScript& p) { return p.token == token; });
    if (!token.empty() && it == list.end()) return invalidArgument("no such preset " + token);
    if (token.empty()) {
        // Takes the number, then advances the counter: at 5 the new token is "5" and the counter
        // becomes 6.
        token = std::to_string(c.state->nextPresetToken++);
        list.push_back({token, std::nullopt});
        // push_back() may move the whole list, which would leave the earlier iterator dangling, so
        // it is taken again from the end.
        it = list.end() - 1;
    }
    it->name = r.argument("PresetName");
    return answer("<tptz:SetPresetResponse><tptz:PresetToken>" + e(token) + "</tptz:PresetToken>"
                  "</tptz:SetPresetResponse>");
}

// The token counter is not turned back, so a later SetPreset takes a fresh number and not the one
// just freed.
BuiltReply removePreset(const SoapRequest& r, ReplyContext& c) {
    const std::string token = r.argument("PresetToken");
    auto& list = c.state->presets;
    const auto it = std::find_if(list.begin(), list.end(), [&](const PresetScript& p) { return p.token == token; });
    if (it == list.end()) return invalidArgument("no such preset " + token);
    list.erase(it);
    return answer("<tptz:RemovePresetResponse/>");
}

BuiltReply gotoPreset(const SoapRequest& r, ReplyContext& c) {
    const std::string token = r.argument("PresetToken");
    const auto& list = c.state->presets;
    const auto it = std::find_if(list.begin(), list.end(), [&](const PresetScript& p) { return p.token == token; });
    // Goes through pointAt(), so a preset that lies outside the head's ranges is cut to them on
    // the way; the stored preset keeps its own numbers.
    if (it != list.end()) pointAt(c.state->ptz, it->x, it->y, it->z);
    return answer("<tptz:GotoPresetResponse/>");
}

BuiltReply absoluteMove(const SoapRequest& r, ReplyContext& c) {
    PtzState& ptz = c.state->ptz;
    // Starts from the current position, so an axis the request leaves out stays put. With the head
    // at 0.2, 0.1, 0 and a request holding just Zoom x="0.5", the target is 0.2, 0.1, 0.5.
    double pan = ptz.pan, tilt = ptz.tilt, zoom = ptz.zoom;
    const std::pair<std::pair<const char*, const char*>, double*> fields[] = {
        {{"PanTilt", "x"}, &pan}, {{"PanTilt", "y"}, &tilt}, {{"Zoom", "x"}, &zoom}};
    for (const auto& f : fields) {
        // The test is for the element and not the attribute: once PanTilt is there, both x and y
        // must be numbers.
        if (!r.operation.find(f.first.first)) continue;
        if (!parseNumber(r.argument(f.first.first, f.first.second), f.second))
            return invalidArgument(std::string(f.first.first) + " " + f.first.second + " is not a number");
    }
    // Reached only after every given number has been read, so a request with one bad value does
    // not move the head part of the way.
    pointAt(ptz, pan, tilt, zoom);
    return answer("<tptz:AbsoluteMoveResponse/>");
}

// The profile must exist, but it does not change the answer: one head is shared by all profiles.
// Pan/tilt and zoom report the same moveStatus, and the time is the camera's scripted clock, not
// the host's.
BuiltReply status(const SoapRequest& r, ReplyContext& c) {
    const std::string profile = r.argument("ProfileToken");
    if (!knownProfile(*c.state, profile)) return invalidArgument("no such profile " + profile);
    const PtzState& ptz = c.state->ptz;
    return answer("<tptz:GetStatusResponse><tptz:PTZStatus><tt:Position><tt:PanTilt x=\"" + numberText(ptz.pan) +
                  "\" y=\"" + numberText(ptz.tilt) + "\" space=\"" + ptz_space::kPanTiltPosition +
                  "\"/><tt:Zoom x=\"" + numberText(ptz.zoom) + "\" space=\"" + ptz_space::kZoomPosition +
                  "\"/></tt:Position><tt:MoveStatus><tt:PanTilt>" + e(ptz.moveStatus) + "</tt:PanTilt><tt:Zoom>" +
                  e(ptz.moveStatus) + "</tt:Zoom></tt:MoveStatus><tt:UtcTime>" + utcTime(c.state->clock) +
                  "</tt:UtcTime></tptz:PTZStatus></tptz:GetStatusResponse>");
}

// The absolute spaces advertise the same limits that pointAt() enforces, both read from PtzState,
// so a client that stays inside them is never clamped. The relative and continuous spaces are
// fixed at -1 to 1 and the speeds at 0 to 1, whatever the state says.
BuiltReply nodes(const SoapRequest&, ReplyContext& c) {
    const PtzState& ptz = c.state->ptz;
    const Interval tilt{ptz.tiltMin, ptz.tiltMax};
    const Interval generic{-1, 1};
    return answer(
        "<tptz:GetNodesResponse><tptz:PTZNode token=\"" + e(ptz.nodeToken) + "\" FixedHomePosition=\"false\">"
        "<tt:Name>" + e(ptz.nodeName) + "</tt:Name><tt:SupportedPTZSpaces>" +
        spaceXml("tt:AbsolutePanTiltPositionSpace", ptz_space::kPanTiltPosition, {ptz.panMin, ptz.panMax}, &tilt) +
        spaceXml("tt:AbsoluteZoomPositionSpace", ptz_space::kZoomPosition, {ptz.zoomMin, ptz.zoomMax}) +
        spaceXml("tt:RelativePanTiltTranslationSpace", ptz_space::kPanTiltTranslation, generic, &generic) +
        spaceXml("tt:RelativeZoomTranslationSpace", ptz_space::kZoomTranslation, generic) +
        spaceXml("tt:ContinuousPanTiltVelocitySpace", ptz_space::kPanTiltVelocity, generic, &generic) +
        spaceXml("tt:ContinuousZoomVelocitySpace", ptz_space::kZoomVelocity, generic) +
        spaceXml("tt:PanTiltSpeedSpace", ptz_space::kPanTiltSpeed, {0, 1}) +
        spaceXml("tt:ZoomSpeedSpace", ptz_space::kZoomSpeed, {0, 1}) +
        "</tt:SupportedPTZSpaces><tt:MaximumNumberOfPresets>" + std::to_string(ptz.maximumPresets) +
        "</tt:MaximumNumberOfPresets><tt:HomeSupported>" + (ptz.homeSupported ? "true" : "false") +
        "</tt:HomeSupported></tptz:PTZNode></tptz:GetNodesResponse>");
}

BuiltReply configurations(const SoapRequest&, ReplyContext& c) {
    return answer("<tptz:GetConfigurationsResponse>" + ptzConfigurationXml("tptz:PTZConfiguration", *c.state) +
                  "</tptz:GetConfigurationsResponse>");
}

}  // namespace

// Handlers are keyed by namespace and operation name together. Assigning to a key that is already
// in the table replaces its handler.
void addPtzReplies(ReplyTable& t) {
    t[{ns::kPtz, "GetPresets"}] = presets;
    t[{ns::kPtz, "SetPreset"}] = setPreset;
    t[{ns::kPtz, "RemovePreset"}] = removePreset;
    t[{ns::kPtz, "GotoPreset"}] = gotoPreset;
    t[{ns::kPtz, "AbsoluteMove"}] = absoluteMove;
    t[{ns::kPtz, "GetStatus"}] = status;
    t[{ns::kPtz, "GetNodes"}] = nodes;
    t[{ns::kPtz, "GetConfigurations"}] = configurations;
    // These are acknowledged with an empty response and leave the state alone: after a
    // ContinuousMove, GetStatus still reports the old position.
    for (const char* op : {"GotoHomePosition", "SetHomePosition", "ContinuousMove", "RelativeMove", "Stop"})
        t[{ns::kPtz, op}] = emptyResponse("tptz");
}

}  // namespace fake_onvif
