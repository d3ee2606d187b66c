#pragma once
// The fake Drevik camera: the camera's side of a session, written from the
// protocol's rules and not from the library's service role. It listens on a
// loopback address, tells the protocol version from the first datagram (KCP
// with conversation 0 for version 2, plain otherwise; version 1 moves to KCP
// after its login answer), answers prelogin and login with a scripted code
// and fresh session keys, answers handshakes, and answers application
// messages per command with a scripted result, payload, delay, duplicates and
// late copies. The packet key comes from the settings file.
//
// Replies: every application message on stream 16 is recorded (requests())
// and answered on stream 16 with the token and value echoed and the command
// of its ReplyScript (by default the request's; the playback query 0x11021000
// is answered with 0x11031000). Each reply waits its own delay_ms, so a slow
// reply holds back no other.
//
// Streaming (the scripts of camera_script.h, read when a stream starts; one
// streamer thread apart from the reply thread): a stream starts when its
// start request is answered with result 100, at the moment of the reply,
// and ends at its stop request (whatever its answer), at frame_limit or
// blocks, or when the camera goes.
//   live, minor version 2: 0x11001000 / 0x11001001 for header stream byte s;
//   live, minor versions 0 and 1: 0x10061000 / 0x10061001 video, 0x10081000 /
//     0x10081001 audio (audio frames only while both run);
//   the frames go on service stream s with header stream byte s, in the
//   stream's format (StreamScript::format);
//   playback 0x11021001 / 0x11021002 and playback download 0x11021007 /
//   0x11021008: frames 0x11031006 on stream 8 with the request's value
//   (playback id) in the value field;
//   download 0x11041000 / 0x11041001: blocks 0x11051002 on stream 9.
// Recordings (recordings(), recording_store.h): once it serves, the store
// answers playback queries (acknowledgement, then results with token 0) and
// plays its spans for playback and playback download starts; pause
// 0x11021003, resume 0x11021004 and speed 0x11021009 steer any playback.
// Transfers: once receiveTransfers() is called, upgrade and import requests
// (0x101E1000 to 0x101E1006, 0x10201000 to 0x10201004) are answered by the
// transfer receiver (transfer_receiver.h) instead of their ReplyScripts.
//
// A new client (peer_link.h) replaces the old one's session: the camera
// starts again from the login, as after its old client timed out.
//
// sentFrames() records each message sent (sequence, type, timestamp, length,
// CRC-32, send time) for order, integrity and latency checks.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_drevik_camera/camera_script.h"
#include "fake_drevik_camera/media_streamer.h"
#include "fake_drevik_camera/media_wire.h"
#include "fake_drevik_camera/peer_link.h"
#include "fake_drevik_camera/recording_store.h"
#include "fake_drevik_camera/service_codec.h"
#include "fake_drevik_camera/transfer_receiver.h"

namespace fake_drevik {

// The 64-byte application header, little-endian.
struct AppHead {
    uint32_t magic = 0x6E7F8A9Bu;
    uint16_t version = 1;
    uint8_t stream = 0;
    uint8_t flags = 0;
    uint32_t command = 0;
    uint32_t result = 0;
    uint32_t value = 0;
    uint64_t token = 0;
    uint32_t length = 0;

    Bytes encode() const;
    static std::optional<AppHead> decode(const Bytes& message);
};

struct Request {
    uint8_t channel = 0;
    uint8_t stream = 0;  // of the service message
    AppHead head;
    Bytes payload;
};

class Camera {
public:
    using Clock = std::chrono::steady_clock;

    // Listens on ip:port (port 0: a free one).
    explicit Camera(const std::string& ip = "127.0.0.1", uint16_t port = 0);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    uint16_t port() const { return link_.port(); }

    void script(const std::function<void(CameraScript&)>& change);
    // The recordings on the camera's card.
    RecordingStore& recordings() { return recordings_; }
    // Stops answering and sending anything; received datagrams are dropped.
    void setSilent(bool silent);

    // What the camera saw.
    std::vector<std::string> operations() const;  // "operation" of each control text, in order
    std::vector<std::string> controlTexts() const;
    std::vector<std::string> sentTexts() const;  // control texts the camera sent
    uint32_t linkConv() const;  // conversation of the latest datagram received
    std::vector<Clock::time_point> handshakeTimes() const;
    std::optional<uint32_t> preloginSessionId() const;
    std::optional<uint32_t> loginSessionId() const;
    std::string loginUser() const;  // decrypted from the protected text
    std::string loginPassword() const;
    Bytes loginAddData() const;
    int version() const;  // -1 until known
    bool loggedIn() const;
    std::vector<Request> requests() const;
    // Replies, copies and query results scripted to go later and not sent yet.
    size_t pendingReplies() const;
    // Waits until `done` holds for the camera's state.
    bool waitFor(const std::function<bool(const Camera&)>& done, int timeout_ms = 5000) const;

    // Messages to the connected client, under the session cipher in force.
    // The application senders give false when nothing went out (no client
    // yet, silent). The head's length is sent as given.
    void sendControl(const std::string& text);
    bool sendApp(uint8_t channel, uint8_t stream, const AppHead& head, const Bytes& payload);
    // A raw service message, as it is.
    void sendRaw(const Bytes& message);

    // Unsolicited media and notices (token 0), each one application message;
    // the head's length is the payload's. Over KCP (versions 2, and 1 after
    // the login) a message of any size goes; over version 0's plain
    // datagrams it must fit one datagram.
    // Live frame on service stream 0..7 (any number is sent as given).
    bool sendLiveFrame(uint8_t channel, uint8_t service_stream, uint8_t head_stream, const MediaFrame& frame,
                       MediaFormat format = MediaFormat::New, const WireFault& fault = {});
    // Playback frame 0x11031006 on stream 8, value = playback id.
    bool sendPlaybackFrame(uint8_t channel, uint32_t playback_id, const MediaFrame& frame,
                           const WireFault& fault = {});
    // The same command without payload.
    bool sendPlaybackEmpty(uint8_t channel, uint32_t playback_id);
    // Download data 0x11051002 on stream 9 (an empty block too).
    bool sendDownloadBlock(uint8_t channel, const Bytes& block);
    // On stream 16: alarm (group 0x1026, any operation), format progress
    // 0x10171002 and event 0x10281000 with the value in the value field.
    bool sendAlarm(uint8_t channel, uint16_t operation, const std::string& json);
    bool sendFormatProgress(uint8_t channel, uint32_t value);
    bool sendEvent(uint8_t channel, uint32_t value);

    // Switches the transfer receiver on (again: with a new script and record).
    void receiveTransfers(const TransferScript& script = {});
    void scriptTransfers(const std::function<void(TransferScript&)>& change);
    // The latest transfer as the receiver saw it.
    TransferRecord transfer() const;

    // What the streamer sent, in send order, and how much.
    std::vector<SentFrame> sentFrames() const { return streamer_.sent(); }
    size_t sentFrameCount() const { return streamer_.sentCount(); }
    // Streams started and not stopped (those fallen quiet at their limit included).
    size_t runningStreams() const { return streamer_.running(); }

private:
    struct Pending {
        Clock::time_point at;
        Bytes message;  // encoded under the cipher in force when it was made
    };

    void run();
    // A new client took the link: the old client's session, its streams and
    // its unsent replies go.
    void forgetSession(uint64_t peer_changes);
    uint64_t peerChangesSeen() const;
    void deal(const Bytes& unit);
    void dealControl(const std::string& text);
    void dealData(const DataMessage& message);
    void answerLogin(const char* operation, const LoginScript& s, bool prelogin, uint32_t sessionid);
    void sendNow(const Bytes& message);
    // Encodes and sends one application message. Takes the camera's lock
    // itself, only to copy the cipher, so callers must not hold it.
    bool sendAppMessage(uint8_t channel, uint8_t stream, const AppHead& head, const Bytes& payload);
    bool sendNotice(uint8_t channel, uint8_t stream, uint32_t command, uint32_t value, const Bytes& payload);
    // Starts or stops the streams a request names; `at` is when its reply goes.
    void steerStreams(const Request& r, bool accepted, Clock::time_point at);
    // The receiver's answer to a transfer request; none for other requests
    // or while the receiver is off.
    std::optional<ReplyScript> answerTransfer(const Request& r);
    void sendText(const std::string& text);
    void flushPending();
    const SessionCipher* cipherLocked() const { return has_cipher_ ? &cipher_ : nullptr; }
    SessionCipher freshCipher(std::string* key_text) const;

    PeerLink link_;
    std::array<uint8_t, 16> packet_key_{};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    CameraScript script_;
    bool silent_ = false;
    bool has_cipher_ = false;
    SessionCipher cipher_;
    int version_ = -1;
    bool logged_in_ = false;
    std::vector<std::string> operations_;
    std::vector<std::string> texts_;
    std::vector<std::string> sent_;
    std::vector<Clock::time_point> handshakes_;
    std::optional<uint32_t> prelogin_sessionid_;
    std::optional<uint32_t> login_sessionid_;
    std::string user_;
    std::string password_;
    Bytes adddata_;
    std::vector<Request> requests_;
    std::vector<Pending> pending_;
    std::optional<TransferReceiver> transfer_;
    bool silent_after_reply_ = false;  // the receiver's answer was the last one
    bool stop_ = false;
    uint64_t peer_changes_ = 0;  // of the link, as last seen by run()
    std::thread thread_;
    RecordingStore recordings_{streamer_};  // plays through the streamer below
    MediaStreamer streamer_;  // last: it goes first, while the link still runs
};

// The packet key of the settings file (drevik_packet_key).
std::array<uint8_t, 16> settingsPacketKey();

}  // namespace fake_drevik
