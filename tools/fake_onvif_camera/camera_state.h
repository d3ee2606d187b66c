#pragma once
// What the fake camera is: its services, media, picture, network, clock, PTZ
// head and presets, and the scopes it announces. Readings are answered from it and settings are stored in it,
// so a test reads back what the client wrote. Empty texts leave their
// element out of the replies.
#include <optional>
#include <string>
#include <vector>

namespace fake_onvif {

// One media profile; the height follows the width at 16:9.
struct ProfileScript {
    std::string token;
    std::string name;
    int width = 1920;
    int bitrateKbps = 4096;
    bool audio = true;              // carries the audio source and encoder
    int videoSource = 1;            // the video source it encodes, from 1
    std::string encoding = "H264";  // or "JPEG"
};

struct PresetScript {
    std::string token;
    std::optional<std::string> name;  // absent: no Name element
    double x = 0, y = 0, z = 0;
};

struct ImagingState {
    double brightness = 50, colorSaturation = 60, contrast = 40, sharpness = 30;
    double minimum = 0, maximum = 100;  // the range of each of the four
    bool sharpnessOption = true;        // false: the options leave Sharpness out
};

struct NetworkState {
    std::string hostName = "cam01";
    std::string gateway = "192.168.1.1";
    std::string dns = "192.168.1.1";
    std::string searchDomain;
    bool dnsFromDhcp = false;
    std::string interfaceToken = "eth0";
    std::string hwAddress = "00:12:34:56:78:9a";
    std::string address = "192.168.1.64";
    int prefixLength = 24;
    bool dhcp = false;
    std::string ntpType = "DNS";  // or "IPv4"
    std::string ntpServer = "pool.ntp.org";
};

// The PTZ head: its one node, the configuration every profile carries, the
// position ranges and where it points now (moves to a position or a preset
// go there at once, held at the ends of the ranges).
struct PtzState {
    std::string nodeToken = "PTZNode_1";
    std::string nodeName = "PTZNode";
    std::string configurationToken = "ptz";
    std::string configurationName = "ptz";
    double panMin = -1, panMax = 1, tiltMin = -0.5, tiltMax = 0.5, zoomMin = 0, zoomMax = 1;
    double pan = 0, tilt = 0, zoom = 0;
    std::string moveStatus = "IDLE";  // of pan/tilt and zoom alike
    double defaultSpeed = 0.5;
    std::string defaultTimeout = "PT5S";
    int maximumPresets = 255;
    bool homeSupported = true;
};

// What the camera says it is in its scopes (GetScopes and probe matches).
struct ScopeState {
    std::vector<std::string> types = {"video_encoder", "audio_encoder", "ptz"};
    std::vector<std::string> profiles = {"Streaming"};
    std::string name = "FakeCam";
    std::string location = "lab";
    std::string hardware = "FK100";
};

// The camera's clock as it reports it: the UTC fields and its POSIX zone.
struct ClockState {
    std::string dateTimeType = "Manual";
    bool daylightSavings = false;
    std::string timeZone = "CST-8";  // empty: no TimeZone element
    int year = 2024, month = 5, day = 5, hour = 23, minute = 7, second = 6;
};

struct CameraState {
    bool mediaService = true;
    bool ptzService = true;
    bool imagingService = true;
    bool eventsService = true;
    std::vector<ProfileScript> profiles = {{"Profile_1", "mainStream", 1920, 4096},
                                           {"Profile_2", "subStream", 640, 512}};
    int videoSources = 1;
    ImagingState imaging;
    NetworkState network;
    ClockState clock;
    PtzState ptz;
    ScopeState scopes;
    std::vector<PresetScript> presets = {{"1", std::string("preset1"), 0.1, -0.1, 0.01},
                                         {"2", std::string("preset2"), 0.2, -0.2, 0.02}};
    int nextPresetToken = 3;
    int subscriptions = 0;  // pull points made so far
};

}  // namespace fake_onvif
