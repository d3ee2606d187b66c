#pragma once
// Shared pieces of the library's tests: a settings file with random digest
// texts, captured log lines, per-connection callback recorders and a fixture
// that starts the library.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tolvan_sdk.h"

namespace tolvan_test {

// Writes a 0600 settings file with random digest texts and this program's
// camera port and points OSTREL_SETTINGS_FILE at it; call before the library
// reads settings. `extraLines` ("key = value" lines) go into the file too.
void installRandomSettings(const std::string& extraLines = std::string());
const std::string& digestTexts();
// The camera port (setting tolvan_port) of this program: a free port taken
// at the first installRandomSettings and held until the program ends, so two
// runs of the suite never meet. Fake cameras listen on it.
int cameraPort();

// A distinct loopback address per test program (`net`) and call.
std::string nextAddressOn(int net);
#ifdef TOLVAN_TEST_NET
inline std::string nextAddress() { return nextAddressOn(TOLVAN_TEST_NET); }
#endif

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines();
    bool contains(const std::string& text);
    int count(const std::string& text);
    bool waitFor(const std::string& text, int timeout_ms);
    void clear();

private:
    static void sink(const char* line, void* ctx);
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

struct VideoCopy {
    std::vector<uint8_t> data;
    tolv_video_frame_s desc;
};
struct AudioCopy {
    std::vector<uint8_t> data;
    tolv_audio_frame_s desc;
};

// What the callbacks reported for one connection (its user context).
class Recorder {
public:
    std::vector<int> states();
    bool waitState(int state, int timeout_ms);
    bool waitStates(size_t count, int timeout_ms);
    bool waitFor(const std::function<bool()>& pred, int timeout_ms);
    std::vector<VideoCopy> video();
    std::vector<AudioCopy> audio();
    std::vector<std::string> encodes();
    std::vector<std::string> events();
    std::vector<int> diskFormats();
    std::vector<int> notices();

    // called by the callbacks
    void onState(int s);
    void onVideo(const tolv_video_frame_s& f);
    void onAudio(const tolv_audio_frame_s& f);
    void onEncode(const char* d, int n);
    void onEvent(const char* d, int n);
    void onDisk(int v);
    void onNotice(int v);

private:
    std::mutex mutex_;
    std::vector<int> states_;
    std::vector<VideoCopy> video_;
    std::vector<AudioCopy> audio_;
    std::vector<std::string> encodes_, events_;
    std::vector<int> disk_, notices_;
};

// TOLVAN_Init with recorder-backed callbacks (all seven).
int initLibrary(int pool = 4, int autoReconnect = 0, int interval = 2);
// Connects with a Recorder as user context.
int connect(const std::string& ip, int channel, const std::string& user, const std::string& pwd, Recorder* rec,
            TOLVAN_HANDLE* out, int sendBuf = 0, int recvBuf = 0, int timeoutMs = 2000);

}  // namespace tolvan_test
