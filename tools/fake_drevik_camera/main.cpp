// A fake Drevik camera for demos: listens until interrupted and prints the
// operations it receives (never their contents). Keys come from the file
// named by OSTREL_SETTINGS_FILE.
//   fake_drevik_camera [--ip 127.0.0.N] [--port N] [--media quadrant] [--serial S]
// --media quadrant streams H.264 1280 x 720 at 25 fps of the four-colour
// picture on every live stream; --serial is the serial number its system
// information reports.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <cjson/cJSON.h>

#include "fake_drevik_camera/camera.h"
#include "fake_media/media_source.h"

namespace {

// The only thing the signal handler touches; the loop in main() polls it, so printing and shutdown
// happen outside the handler.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

// The key in the script's replies under which main() puts the --serial payload.
constexpr uint32_t kSystemInfo = 0x10101000;

// The system information of a camera on `ip`, in the members the client reads.
std::vector<uint8_t> systemInfo(const std::string& serial, const std::string& ip) {
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "DeviceType", "IPC");
    cJSON_AddStringToObject(root, "SerialNo", serial.c_str());
    cJSON_AddStringToObject(root, "CloudID", "");
    cJSON_AddStringToObject(root, "DeviceModel", "FAKE-DREVIK");
    cJSON_AddStringToObject(root, "DeviceModel2", "FAKE-DREVIK");
    cJSON_AddStringToObject(root, "DeviceName", "Drevik demo");
    cJSON_AddNumberToObject(root, "DHCP", 0);
    cJSON_AddStringToObject(root, "Address", ip.c_str());
    cJSON_AddStringToObject(root, "Submask", "255.0.0.0");
    cJSON_AddStringToObject(root, "GateWay", ip.c_str());
    cJSON_AddStringToObject(root, "DNS", ip.c_str());
    cJSON_AddStringToObject(root, "MAC", "02:00:00:00:00:01");
    cJSON_AddStringToObject(root, "SoftwareVersion", "1.0.0");
    cJSON_AddNumberToObject(root, "NetProtocolSet", 151);
    char* text = cJSON_PrintUnformatted(root);
    // Copied before the text is freed; strlen leaves the closing zero out of the payload.
    std::vector<uint8_t> bytes(text, text + std::strlen(text));
    cJSON_free(text);
    cJSON_Delete(root);
    return bytes;
}

// Returns the exit status for a wrong command line, 2, so that it differs from the 1 of a failure
// at run time.
int usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--ip 127.0.0.N] [--port N] [--media quadrant] [--serial S]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string ip = "127.0.0.1";
    int port = 9101;
    std::string media;
    std::string serial;
    // Options come in pairs of name and value, so a lone last word is refused. A repeated option
    // overwrites the earlier value.
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return usage(argv[0]);
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--ip") {
            ip = value;
        } else if (option == "--port") {
            char* end = nullptr;
            const long parsed = std::strtol(value, &end, 10);
            // Refuses text without digits and trailing characters such as "80x", and checks the
            // range while the number is still a long, before it is narrowed. 0 is accepted.
            if (end == value || *end != '\0' || parsed < 0 || parsed > 65535) return usage(argv[0]);
            port = static_cast<int>(parsed);
        } else if (option == "--media" && std::strcmp(value, "quadrant") == 0) {
            media = value;
        } else if (option == "--serial" && *value != '\0') {
            serial = value;
        } else {
            // Also reached by a known option with a value it does not take: --media with another
            // word than quadrant, or an empty --serial.
            return usage(argv[0]);
        }
    }
    // Installed before the camera exists, so a signal during the setup is remembered and the loop
    // below ends at its first check.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        fake_drevik::Camera camera(ip, static_cast<uint16_t>(port));
        if (!media.empty()) {
            // Held through a shared pointer to const, so copying a script copies the pointer and
            // not the pictures.
            auto frames = std::make_shared<const std::vector<fake_drevik::Bytes>>(
                fake_media::makeQuadrantFrames({fake_media::VideoCodec::H264, 1280, 720, 25, std::nullopt}, 25));
            // With an empty list the streamer would send synthetic bytes in place of the picture,
            // so the program ends here.
            if (frames->empty()) {
                std::fprintf(stderr, "no H.264 encoder for the quadrant picture\n");
                return 1;
            }
            camera.script([&](fake_drevik::CameraScript& s) {
                s.live_default.video = frames;
                s.live_default.audio = false;
                s.live_default.fps = 25;
                s.live_default.width = 1280;
                s.live_default.height = 720;
            });
        }
        // Without --serial the script's reply is left as it is.
        if (!serial.empty()) {
            const auto info = systemInfo(serial, ip);
            camera.script([&](fake_drevik::CameraScript& s) { s.replies[kSystemInfo].payload = info; });
        }
        // The port is asked of the camera, since the option may have been 0.
        std::printf("fake camera on %s:%u\n", ip.c_str(), camera.port());
        // Output to a pipe is buffered in blocks; the flush lets a waiting program read the
        // address at once.
        std::fflush(stdout);
        // Count of operations already printed. The whole list is fetched in each round, so with 3
        // shown and 5 listed, only the fourth and fifth are printed.
        size_t shown = 0;
        while (g_stop == 0) {
            // Bounds how long a signal waits to be noticed, to about a tenth of a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto ops = camera.operations();
            for (; shown < ops.size(); ++shown) std::printf("operation %s\n", ops[shown].c_str());
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
