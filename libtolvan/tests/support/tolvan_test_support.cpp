#include "tolvan_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "common/utl_log.h"
#include "ostrel/settings.h"
#include "testsupport/wait.h"


namespace tolvan_test {

namespace {

std::string g_texts;
int g_cameraPort = 0;

// A port of this program's own: bound, not listening, on 127.0.0.1 for the
// program's life. No other program is handed it while this one runs, and
// the fakes listen on it at their own 127.N.x.y addresses.
int reserveCameraPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return 0;
    }
    return ntohs(a.sin_port);  // the socket stays open until the program ends
}

std::string randomText(std::mt19937& rng, size_t n) {
    static const char set[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&*+-./:;<=>?@";
    std::string s(n, 'a');
    for (auto& c : s) c = set[rng() % (sizeof(set) - 1)];
    return s;
}

}  // namespace

void installRandomSettings(const std::string& extraLines) {
    std::mt19937 rng(std::random_device{}());
    g_texts = randomText(rng, 5) + "," + randomText(rng, 4) + "," + randomText(rng, 4) + "," + randomText(rng, 4) +
              "," + randomText(rng, 3);
    char path[] = "/tmp/tolvan-test-settings-XXXXXX";
    int fd = mkstemp(path);
    if (g_cameraPort == 0) g_cameraPort = reserveCameraPort();
    std::string content =
        "tolvan_port = " + std::to_string(g_cameraPort) + "\ntolvan_digest_texts = " + g_texts + "\n" + extraLines;
    if (fd >= 0) {
        ssize_t n = write(fd, content.data(), content.size());
        (void)n;
        fchmod(fd, 0600);
        close(fd);
    }
    setenv("OSTREL_SETTINGS_FILE", path, 1);
    ostrel::settings::reloadGlobal();
    // The file is read; it need not outlive the reload.
    unlink(path);
}

const std::string& digestTexts() { return g_texts; }

int cameraPort() { return g_cameraPort; }

std::string nextAddressOn(int net) {
    static std::atomic<int> n{10};
    int i = n++;
    char buf[32];
    std::snprintf(buf, sizeof(buf), "127.%d.%d.%d", net, i / 250, 1 + i % 250);
    return buf;
}

LogCapture::LogCapture() { tolvan::utl_log_set_sink(&LogCapture::sink, this); }
LogCapture::~LogCapture() { tolvan::utl_log_set_sink(nullptr, nullptr); }

void LogCapture::sink(const char* line, void* ctx) {
    auto* self = static_cast<LogCapture*>(ctx);
    if (std::getenv("TOLVAN_TEST_ECHO_LOG")) std::fputs(line, stderr);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.emplace_back(line);
}

std::vector<std::string> LogCapture::lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

int LogCapture::count(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (auto& l : lines_)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

bool LogCapture::contains(const std::string& text) { return count(text) > 0; }

bool LogCapture::waitFor(const std::string& text, int timeout_ms) {
    return ostrel::testsupport::waitUntil([&] { return contains(text); }, timeout_ms);
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

std::vector<int> Recorder::states() {
    std::lock_guard<std::mutex> lock(mutex_);
    return states_;
}

bool Recorder::waitFor(const std::function<bool()>& pred, int timeout_ms) {
    // `pred` may call the accessors, so it runs without the lock.
    return ostrel::testsupport::waitUntil(pred, timeout_ms);
}

bool Recorder::waitState(int state, int timeout_ms) {
    return waitFor([&] {
        for (int s : states())
            if (s == state) return true;
        return false;
    }, timeout_ms);
}

bool Recorder::waitStates(size_t count, int timeout_ms) {
    return waitFor([&] { return states().size() >= count; }, timeout_ms);
}

std::vector<VideoCopy> Recorder::video() {
    std::lock_guard<std::mutex> lock(mutex_);
    return video_;
}
std::vector<AudioCopy> Recorder::audio() {
    std::lock_guard<std::mutex> lock(mutex_);
    return audio_;
}
std::vector<std::string> Recorder::encodes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return encodes_;
}
std::vector<std::string> Recorder::events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}
std::vector<int> Recorder::diskFormats() {
    std::lock_guard<std::mutex> lock(mutex_);
    return disk_;
}
std::vector<int> Recorder::notices() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notices_;
}

void Recorder::onState(int s) {
    std::lock_guard<std::mutex> lock(mutex_);
    states_.push_back(s);
}
void Recorder::onVideo(const tolv_video_frame_s& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    video_.push_back({std::vector<uint8_t>(f.data, f.data + f.len), f});
}
void Recorder::onAudio(const tolv_audio_frame_s& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    audio_.push_back({std::vector<uint8_t>(f.data, f.data + f.len), f});
}
void Recorder::onEncode(const char* d, int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    encodes_.emplace_back(d ? std::string(d, static_cast<size_t>(n)) : std::string("<null>"));
}
void Recorder::onEvent(const char* d, int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(d, static_cast<size_t>(n));
}
void Recorder::onDisk(int v) {
    std::lock_guard<std::mutex> lock(mutex_);
    disk_.push_back(v);
}
void Recorder::onNotice(int v) {
    std::lock_guard<std::mutex> lock(mutex_);
    notices_.push_back(v);
}

namespace {
Recorder* rec(void* user) { return static_cast<Recorder*>(user); }
void cbConnect(TOLVAN_HANDLE, int state, void* user) { if (user) rec(user)->onState(state); }
void cbVideo(TOLVAN_HANDLE, tolv_video_frame_s* f, void* user) { if (user) rec(user)->onVideo(*f); }
void cbAudio(TOLVAN_HANDLE, tolv_audio_frame_s* f, void* user) { if (user) rec(user)->onAudio(*f); }
void cbEncode(TOLVAN_HANDLE, char* d, int n, void* user) { if (user) rec(user)->onEncode(d, n); }
void cbEvent(TOLVAN_HANDLE, char* d, int n, void* user) { if (user) rec(user)->onEvent(d, n); }
void cbDisk(TOLVAN_HANDLE, int v, void* user) { if (user) rec(user)->onDisk(v); }
void cbNotice(TOLVAN_HANDLE, int v, void* user) { if (user) rec(user)->onNotice(v); }
}  // namespace

int initLibrary(int pool, int autoReconnect, int interval) {
    return TOLVAN_Init("tests", pool, autoReconnect, interval, cbConnect, cbVideo, cbAudio, cbEncode, cbEvent, cbDisk,
                       cbNotice);
}

int connect(const std::string& ip, int channel, const std::string& user, const std::string& pwd, Recorder* r,
            TOLVAN_HANDLE* out, int sendBuf, int recvBuf, int timeoutMs) {
    return TOLVAN_Connect(sendBuf, recvBuf, ip.c_str(), 1234, channel, user.c_str(), pwd.c_str(), nullptr, 0, r,
                          timeoutMs, out);
}

}  // namespace tolvan_test

#include <gtest/gtest.h>

namespace {
// Every test program runs with its own random digest texts.
class SettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { tolvan_test::installRandomSettings(); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);
}  // namespace
