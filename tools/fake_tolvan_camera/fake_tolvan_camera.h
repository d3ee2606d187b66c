#pragma once
// A scriptable Tolvan camera on a given address and port, speaking the real
// wire format: authentication information and login, keepalives, command
// replies, notices and live media, to every connection or to those of one
// login channel, and the camera's side of upgrades and imports. Every frame
// it receives is recorded.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_digest.h"
#include "fake_tolvan_transfer.h"

namespace fake_tolvan {

using Bytes = std::vector<uint8_t>;

enum class AuthMode {
    None,             // sends no authentication information
    Type0,
    Type1,
    Type2,            // challenge login with a valid proof of the client's port
    Type2WrongProof,  // challenge login whose proof is wrong
    Type3,
    Silent,           // accepts and never sends anything
};

struct CommandReply {
    bool reply = true;
    uint16_t result = 100;
    uint32_t param = 0;
    std::string body;
    int delay_ms = 0;
};

// Media header fields as the camera writes them; header_len and frame_len
// can be set wrong on purpose (0 = the right value).
struct MediaHeader {
    uint16_t header_len = 0;
    int64_t frame_len = -1;
    uint16_t v[6] = {};     // video: at 4..14; audio uses a32[] instead
    uint32_t a32[3] = {};   // audio: codec, sample rate, width code at 4, 8, 12
    uint32_t extra = 0;
    uint64_t timestamp = 0;
};

// One frame received from the client.
struct Frame {
    int conn = 0;
    uint16_t channel = 0;
    uint8_t type = 0;
    uint16_t value = 0;
    Bytes raw;  // the whole frame: 16-byte header and body
    // Data frames: the message header fields.
    uint8_t major = 0, minor = 0;
    uint32_t param = 0;
    uint64_t cookie = 0;
    Bytes body;  // message body
};

// How startVideoStream sends: the picture size in the headers; each frame
// once and in order, waiting while no connection takes video, instead of
// round robin; key frames told from their H.264 units (an IDR picture or
// parameter sets) instead of every frame marked as key.
struct VideoStreamOptions {
    uint16_t width = 640;
    uint16_t height = 360;
    bool once = false;
    bool mark_key_frames = false;
};

struct LoginRecord {
    int conn = 0;
    uint16_t channel = 0;
    uint8_t auth_type = 0;
    std::string user_field;  // the 32 raw bytes
    std::string digest;      // 8 characters
    std::string key;         // 8 characters (challenge login)
    bool digest_ok = false;
    uint16_t result = 0;
    Bytes user_data;
};

class FakeTolvanCamera {
public:
    struct Config {
        std::string address = "127.0.0.1";
        int port = 8600;
        std::string user = "admin";
        std::string password = "secret";
        AuthMode auth = AuthMode::Type1;
        int keepalive_ms = 2000;       // 0: never
        bool force_login_result = false;
        uint16_t login_result = 0;     // used when forced; else 0 or 0xE002 by the check
        std::string digest_texts;      // empty: from the settings
    };

    explicit FakeTolvanCamera(Config cfg);
    ~FakeTolvanCamera();

    bool start();
    void stop();
    const std::string& address() const { return cfg_.address; }
    int port() const { return cfg_.port; }

    // ---- script (takes effect for the next event) ----
    void setAuth(AuthMode m);
    void setLoginResult(bool force, uint16_t value);
    void setKeepalive(int ms);
    void setCommandReply(uint8_t major, uint8_t minor, CommandReply r);
    void setDefaultReply(CommandReply r);
    void setCredentials(const std::string& user, const std::string& password);
    // While paused, logged-in connections read nothing (the client's sends back up).
    void pauseReading(bool paused) { paused_ = paused; }
    // Logins on `channel` are answered `result` (0 lets them in again).
    void refuseChannel(uint16_t channel, uint16_t result);
    // While held, accepted connections wait before the authentication
    // information goes out (their logins stay under way).
    void holdLogins(bool held);
    // Upgrade and import requests go to the transfer desk from now on (again:
    // with a new script and record); others keep their replies.
    void receiveTransfers(const TransferScript& script = {});
    // The latest transfer as the desk saw it.
    TransferRecord transfer();

    // ---- actions on every logged-in connection ----
    void sendClose();
    void dropConnections();  // closes the sockets without a close frame
    void sendMessage(uint8_t major, uint8_t minor, uint32_t param, uint64_t cookie, const Bytes& body,
                     uint16_t result = 100);
    void sendVideo(const Bytes& frame, const MediaHeader& h);
    void sendAudio(const Bytes& frame, const MediaHeader& h);
    void sendRaw(const Bytes& bytes);
    // Streams `frames` round-robin as major 16 at `fps` (0 = as fast as
    // possible), to connections whose media mask has the video bit; the time
    // stamp is the monotonic clock in microseconds at send time.
    void startVideoStream(std::vector<Bytes> frames, int fps);
    void startVideoStream(std::vector<Bytes> frames, int fps, const VideoStreamOptions& options);
    void stopVideoStream();
    // Video frames the stream has written so far, counted per connection.
    int64_t streamedFrames() const { return streamed_; }

    // ---- actions on the logged-in connections of one login channel ----
    void sendMessageTo(uint16_t channel, uint8_t major, uint8_t minor, uint32_t param, const Bytes& body,
                       uint16_t result = 100);
    void sendVideoTo(uint16_t channel, const Bytes& frame, const MediaHeader& h);
    void sendAudioTo(uint16_t channel, const Bytes& frame, const MediaHeader& h);
    // A stream's codec description (major 18).
    void sendCodecTo(uint16_t channel, const std::string& json);

    // ---- observation ----
    std::vector<Frame> frames();
    std::vector<LoginRecord> logins();
    int accepted();
    int loggedIn();
    int mediaMask(int conn);  // -1 when unknown
    // The media mask of the newest logged-in connection of `channel`; -1
    // when unknown or when none is logged in.
    int mediaMaskOfChannel(uint16_t channel);
    // Logged-in connections of `channel`.
    int loggedInOn(uint16_t channel);
    void clearRecords();
    bool waitFor(const std::function<bool()>& pred, int timeout_ms);
    // Frames of one type received so far.
    int count(uint8_t type);
    static Bytes messageFrame(uint8_t major, uint8_t minor, uint32_t param, uint64_t cookie, const Bytes& body,
                              uint16_t result = 100);
    static Bytes mediaBody(bool video, const Bytes& frame, const MediaHeader& h);

private:
    struct Conn;
    void acceptLoop();
    void serve(std::shared_ptr<Conn> c);
    bool login(const std::shared_ptr<Conn>& c);
    void keepaliveLoop(std::shared_ptr<Conn> c);
    void handleData(const std::shared_ptr<Conn>& c, Frame& f);
    void streamLoop();
    void record(Frame f);
    std::vector<std::shared_ptr<Conn>> liveConnections();
    std::vector<std::shared_ptr<Conn>> liveConnectionsOf(uint16_t channel);
    // The desk's answer to a transfer request; false when the desk is off or
    // the request is none of its.
    bool answerTransfer(const Frame& f, CommandReply& reply);
    DigestTexts texts();

    Config cfg_;
    int listen_fd_ = -1;
    std::atomic<bool> running_{false};
    std::thread accept_thread_;

    std::mutex mutex_;  // script, records, connections
    std::condition_variable cv_;
    std::map<uint16_t, CommandReply> replies_;
    CommandReply default_reply_;
    std::vector<Frame> frames_;
    std::vector<LoginRecord> logins_;
    std::vector<std::shared_ptr<Conn>> conns_;
    std::vector<std::thread> threads_;
    int accepted_ = 0;
    int next_conn_ = 1;

    std::thread stream_thread_;
    std::atomic<bool> streaming_{false};
    std::atomic<int64_t> streamed_{0};
    std::atomic<bool> paused_{false};
    std::map<uint16_t, uint16_t> refused_;  // login channel -> result
    bool logins_held_ = false;
    std::unique_ptr<TransferDesk> transfers_;
    std::atomic<bool> silent_{false};  // the desk fell silent: nothing is answered
    std::vector<Bytes> stream_frames_;
    int stream_fps_ = 0;
    VideoStreamOptions stream_options_;
};

}  // namespace fake_tolvan
