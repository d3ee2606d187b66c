#pragma once
// What the fake camera is: its services, media, picture, network, clock and
// PTZ presets. Readings are answered from it and settings are stored in it,
// so a test reads back what the client wrote. Empty texts leave their
// element out of the replies.
#include <optional>
#include <string>
#include <vector>

namespace fake_onvif {

struct ProfileScript {
    std::string token;
    std::string name;
    int width = 1920;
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
    std::vector<ProfileScript> profiles = {{"Profile_1", "mainStream", 1920}, {"Profile_2", "subStream", 640}};
    int videoSources = 1;
    ImagingState imaging;
    NetworkState network;
    ClockState clock;
    std::vector<PresetScript> presets = {{"1", std::string("preset1"), 0.1, -0.1, 0.01},
                                         {"2", std::string("preset2"), 0.2, -0.2, 0.02}};
    int nextPresetToken = 3;
    int subscriptions = 0;  // pull points made so far
};

}  // namespace fake_onvif
