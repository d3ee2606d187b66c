#pragma once
// The configurations the camera's profiles carry, written as the media
// service answers GetProfiles and the PTZ service GetConfigurations, all
// from one CameraState so the two services agree.
#include <string>

#include "camera_state.h"

namespace fake_onvif {

// The video source of index `index` (from 1) as GetVideoSources reports it.
struct VideoSourceShape {
    std::string token;
    int width = 0;
    int height = 0;
    int framerate = 0;
};
VideoSourceShape videoSourceShape(int index);

// One trt:Profiles element with its configurations in schema order.
std::string profileXml(const ProfileScript& profile, const CameraState& state);
// The PTZ configuration under the element name `element`, such as
// "tt:PTZConfiguration" inside a profile.
std::string ptzConfigurationXml(const std::string& element, const CameraState& state);

// The generic coordinate spaces of the PTZ node.
namespace ptz_space {
inline constexpr char kPanTiltPosition[] = "http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace";
inline constexpr char kZoomPosition[] = "http://www.onvif.org/ver10/tptz/ZoomSpaces/PositionGenericSpace";
inline constexpr char kPanTiltTranslation[] =
    "http://www.onvif.org/ver10/tptz/PanTiltSpaces/TranslationGenericSpace";
inline constexpr char kZoomTranslation[] = "http://www.onvif.org/ver10/tptz/ZoomSpaces/TranslationGenericSpace";
inline constexpr char kPanTiltVelocity[] = "http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace";
inline constexpr char kZoomVelocity[] = "http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace";
inline constexpr char kPanTiltSpeed[] = "http://www.onvif.org/ver10/tptz/PanTiltSpaces/GenericSpeedSpace";
inline constexpr char kZoomSpeed[] = "http://www.onvif.org/ver10/tptz/ZoomSpaces/ZoomGenericSpeedSpace";
}  // namespace ptz_space

// A tt:Range-like element: URI, XRange and, when `y` is given, YRange.
struct Interval {
    double min;
    double max;
};
std::string spaceXml(const std::string& element, const char* uri, Interval x, const Interval* y = nullptr);

}  // namespace fake_onvif
