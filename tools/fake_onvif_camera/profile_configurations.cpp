/*
 * Turns the camera's profile scripts and PTZ state into the XML of media profiles and PTZ
 * configurations. profileXml joins the fragments of one profile, and ptzConfigurationXml also
 * stands alone, under an element name the caller picks. Sizes and frame rates come from
 * videoSourceShape, and use counts are taken from the profile list at each call. Nothing is cached
 * and the state is only read, so each answer shows the state as it is at that moment.
 */
#include "profile_configurations.h"

#include <algorithm>

#include "reply_table.h"

namespace fake_onvif {

namespace {

std::string e(const std::string& s) { return xmlEscape(s); }
std::string n(int v) { return std::to_string(v); }

// Counts the profiles for which the predicate holds, to fill UseCount. With profiles on video
// sources 1, 1 and 2, asking for source 1 gives 2.
int profilesUsing(const CameraState& state, bool (*uses)(const ProfileScript&, int), int index) {
    return static_cast<int>(std::count_if(state.profiles.begin(), state.profiles.end(),
                                          [&](const ProfileScript& p) { return uses(p, index); }));
}

bool usesVideoSource(const ProfileScript& p, int index) { return p.videoSource == index; }
// The index is unused; it is there to fit the predicate type profilesUsing takes.
bool usesAudio(const ProfileScript& p, int) { return p.audio; }

// Cameras leave multicast unset until someone configures it.
std::string multicastXml() {
    return "<tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>0.0.0.0</tt:IPv4Address></tt:Address>"
           "<tt:Port>0</tt:Port><tt:TTL>5</tt:TTL><tt:AutoStart>false</tt:AutoStart></tt:Multicast>"
           "<tt:SessionTimeout>PT60S</tt:SessionTimeout>";
}

// The token depends on the source index alone, so profiles on the same source carry the same
// configuration, and UseCount says how many share it.
std::string videoSourceConfigurationXml(const ProfileScript& p, const CameraState& state) {
    const VideoSourceShape source = videoSourceShape(p.videoSource);
    const std::string index = n(p.videoSource);
    return "<tt:VideoSourceConfiguration token=\"VideoSourceConfigToken_" + index + "\"><tt:Name>VideoSourceConfig_" +
           index + "</tt:Name><tt:UseCount>" + n(profilesUsing(state, usesVideoSource, p.videoSource)) +
           "</tt:UseCount><tt:SourceToken>" + source.token + "</tt:SourceToken><tt:Bounds x=\"0\" y=\"0\" width=\"" +
           n(source.width) + "\" height=\"" + n(source.height) + "\"/></tt:VideoSourceConfiguration>";
}

// All profiles with audio share this one configuration, hence the fixed token and a count over all
// of them.
std::string audioSourceConfigurationXml(const CameraState& state) {
    return "<tt:AudioSourceConfiguration token=\"AudioSourceConfigToken_1\"><tt:Name>AudioSourceConfig_1</tt:Name>"
           "<tt:UseCount>" + n(profilesUsing(state, usesAudio, 0)) + "</tt:UseCount><tt:SourceToken>"
           "AudioSourceToken_1</tt:SourceToken></tt:AudioSourceConfiguration>";
}

// The token is derived from the profile's own, so no configuration is shared between profiles with
// different tokens and UseCount is 1. The height follows from the width at 16:9, 1280 giving 720;
// streamMounts uses the same formula, and the two must change together for the stream to match its
// description.
std::string videoEncoderConfigurationXml(const ProfileScript& p) {
    const VideoSourceShape source = videoSourceShape(p.videoSource);
    std::string xml = "<tt:VideoEncoderConfiguration token=\"enc_" + e(p.token) + "\"><tt:Name>enc_" + e(p.token) +
                      "</tt:Name><tt:UseCount>1</tt:UseCount><tt:Encoding>" + e(p.encoding) +
                      "</tt:Encoding><tt:Resolution><tt:Width>" + n(p.width) + "</tt:Width><tt:Height>" +
                      n(p.width * 9 / 16) + "</tt:Height></tt:Resolution><tt:Quality>4</tt:Quality>"
                      "<tt:RateControl><tt:FrameRateLimit>" + n(source.framerate) + "</tt:FrameRateLimit>"
                      "<tt:EncodingInterval>1</tt:EncodingInterval><tt:BitrateLimit>" + n(p.bitrateKbps) +
                      "</tt:BitrateLimit></tt:RateControl>";
    // The key frame distance is two seconds of video: source 1 runs at 25 frames a second, so
    // GovLength is 50. A width of 1280 or more is reported as High profile, 640 as Main. Other
    // encodings get no codec block.
    if (p.encoding == "H264")
        xml += "<tt:H264><tt:GovLength>" + n(2 * source.framerate) + "</tt:GovLength><tt:H264Profile>" +
               (p.width >= 1280 ? "High" : "Main") + "</tt:H264Profile></tt:H264>";
    // multicastXml ends with SessionTimeout as well, and the schema wants both after the codec
    // block, so it is appended last.
    return xml + multicastXml() + "</tt:VideoEncoderConfiguration>";
}

// G.711 takes 8000 samples of 8 bits a second, which is where the bitrate of 64 and the sample
// rate of 8, both in thousands, agree.
std::string audioEncoderConfigurationXml(const ProfileScript& p) {
    return "<tt:AudioEncoderConfiguration token=\"audio_enc_" + e(p.token) + "\"><tt:Name>audio_enc_" + e(p.token) +
           "</tt:Name><tt:UseCount>1</tt:UseCount><tt:Encoding>G711</tt:Encoding><tt:Bitrate>64</tt:Bitrate>"
           "<tt:SampleRate>8</tt:SampleRate>" + multicastXml() + "</tt:AudioEncoderConfiguration>";
}

// One stored speed is reported for pan, tilt and zoom alike.
std::string speedXml(const PtzState& ptz) {
    const std::string v = numberText(ptz.defaultSpeed);
    return "<tt:DefaultPTZSpeed><tt:PanTilt x=\"" + v + "\" y=\"" + v + "\" space=\"" + ptz_space::kPanTiltSpeed +
           "\"/><tt:Zoom x=\"" + v + "\" space=\"" + ptz_space::kZoomSpeed + "\"/></tt:DefaultPTZSpeed>";
}

}  // namespace

VideoSourceShape videoSourceShape(int index) {
    // An index below 1 is treated as 1, which also keeps the divisions away from zero. Source 1 is
    // 1920x1080 at 25 frames a second, source 2 is 960x540 at 20 and source 3 is 640x360 at 15.
    const int i = std::max(index, 1);
    return {"VideoSourceToken_" + n(i), 1920 / i, 1080 / i, 30 - 5 * i};
}

std::string spaceXml(const std::string& element, const char* uri, Interval x, const Interval* y) {
    std::string xml = "<" + element + "><tt:URI>" + uri + "</tt:URI><tt:XRange><tt:Min>" + numberText(x.min) +
                      "</tt:Min><tt:Max>" + numberText(x.max) + "</tt:Max></tt:XRange>";
    // Pan and tilt spaces have two axes and pass y; zoom has one and leaves it null. The pointer
    // is read during the call only.
    if (y)
        xml += "<tt:YRange><tt:Min>" + numberText(y->min) + "</tt:Min><tt:Max>" + numberText(y->max) +
               "</tt:Max></tt:YRange>";
    return xml + "</" + element + ">";
}

// Every profile carries this configuration, so its UseCount is the number of profiles. The element
// name is written as given, without escaping, and must be a valid qualified name.
std::string ptzConfigurationXml(const std::string& element, const CameraState& state) {
    const PtzState& ptz = state.ptz;
    // Kept in a named variable because spaceXml takes the second axis by address.
    const Interval tilt{ptz.tiltMin, ptz.tiltMax};
    return "<" + element + " token=\"" + e(ptz.configurationToken) + "\"><tt:Name>" + e(ptz.configurationName) +
           "</tt:Name><tt:UseCount>" + n(static_cast<int>(state.profiles.size())) + "</tt:UseCount><tt:NodeToken>" +
           e(ptz.nodeToken) + "</tt:NodeToken>"
           "<tt:DefaultAbsolutePantTiltPositionSpace>" + ptz_space::kPanTiltPosition +
           "</tt:DefaultAbsolutePantTiltPositionSpace><tt:DefaultAbsoluteZoomPositionSpace>" +
           ptz_space::kZoomPosition + "</tt:DefaultAbsoluteZoomPositionSpace>"
           "<tt:DefaultRelativePanTiltTranslationSpace>" + ptz_space::kPanTiltTranslation +
           "</tt:DefaultRelativePanTiltTranslationSpace><tt:DefaultRelativeZoomTranslationSpace>" +
           ptz_space::kZoomTranslation + "</tt:DefaultRelativeZoomTranslationSpace>"
           "<tt:DefaultContinuousPanTiltVelocitySpace>" + ptz_space::kPanTiltVelocity +
           "</tt:DefaultContinuousPanTiltVelocitySpace><tt:DefaultContinuousZoomVelocitySpace>" +
           ptz_space::kZoomVelocity + "</tt:DefaultContinuousZoomVelocitySpace>" + speedXml(ptz) +
           "<tt:DefaultPTZTimeout>" + e(ptz.defaultTimeout) + "</tt:DefaultPTZTimeout><tt:PanTiltLimits>" +
           spaceXml("tt:Range", ptz_space::kPanTiltPosition, {ptz.panMin, ptz.panMax}, &tilt) +
           "</tt:PanTiltLimits><tt:ZoomLimits>" +
           spaceXml("tt:Range", ptz_space::kZoomPosition, {ptz.zoomMin, ptz.zoomMax}) + "</tt:ZoomLimits></" +
           element + ">";
}

std::string profileXml(const ProfileScript& p, const CameraState& state) {
    std::string xml = "<trt:Profiles token=\"" + e(p.token) + "\" fixed=\"true\"><tt:Name>" + e(p.name) +
                      "</tt:Name>" + videoSourceConfigurationXml(p, state);
    // Audio is tested twice because the schema puts the video encoder between the audio source and
    // the audio encoder.
    if (p.audio) xml += audioSourceConfigurationXml(state);
    xml += videoEncoderConfigurationXml(p);
    if (p.audio) xml += audioEncoderConfigurationXml(p);
    return xml + ptzConfigurationXml("tt:PTZConfiguration", state) + "</trt:Profiles>";
}

}  // namespace fake_onvif
