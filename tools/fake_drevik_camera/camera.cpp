#include "fake_drevik_camera/camera.h"

#include <cjson/cJSON.h>
#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>

#include "ostrel/settings.h"

namespace fake_drevik {

namespace {

const char* messageOf(int code) {
    switch (code) {
    case 0:
        return "success";
    case -1:
        return "internal err";
    case -2:
        return "over max connect";
    case -3:
        return "param err";
    case -4:
    case -5:
        return "oncheckauth err";
    default:
        return "err";
    }
}

void putLe(Bytes& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint64_t getLe(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

std::string stringMember(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : "";
}

std::optional<uint32_t> numberMember(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (!cJSON_IsNumber(item)) return std::nullopt;
    return static_cast<uint32_t>(static_cast<int64_t>(item->valuedouble));
}

std::string printed(cJSON* json) {
    char* text = cJSON_PrintUnformatted(json);
    std::string out = text != nullptr ? text : "";
    cJSON_free(text);
    return out;
}

// The login's protected texts: Base64 of AES-CBC under the packet key and the
// IV of "encryptionkey", zero padded.
std::string unprotect(const std::array<uint8_t, 16>& key, const std::string& iv_text, const std::string& text) {
    auto iv = base64Decode(iv_text);
    auto cipher = base64Decode(text);
    if (!iv || iv->size() != 16 || !cipher) return "";
    SessionCipher c;
    c.key = key;
    std::memcpy(c.iv.data(), iv->data(), 16);
    Bytes plain = aesDecrypt(c, cipher->data(), cipher->size());
    while (!plain.empty() && plain.back() == 0) plain.pop_back();
    return std::string(plain.begin(), plain.end());
}

}  // namespace

Bytes AppHead::encode() const {
    Bytes out;
    putLe(out, magic, 4);
    putLe(out, version, 2);
    out.push_back(stream);
    out.push_back(flags);
    putLe(out, 0, 8);
    putLe(out, command, 4);
    putLe(out, result, 4);
    putLe(out, value, 4);
    putLe(out, 0, 4);
    putLe(out, token, 8);
    out.resize(out.size() + 8 + 8 + 4, 0);
    putLe(out, length, 4);
    return out;
}

std::optional<AppHead> AppHead::decode(const Bytes& m) {
    if (m.size() < 64) return std::nullopt;
    AppHead h;
    h.magic = static_cast<uint32_t>(getLe(&m[0], 4));
    h.version = static_cast<uint16_t>(getLe(&m[4], 2));
    h.stream = m[6];
    h.flags = m[7];
    h.command = static_cast<uint32_t>(getLe(&m[16], 4));
    h.result = static_cast<uint32_t>(getLe(&m[20], 4));
    h.value = static_cast<uint32_t>(getLe(&m[24], 4));
    h.token = getLe(&m[32], 8);
    h.length = static_cast<uint32_t>(getLe(&m[60], 4));
    return h;
}

std::array<uint8_t, 16> settingsPacketKey() {
    const std::vector<uint8_t> bytes = ostrel::settings::global().bytes("drevik_packet_key");
    if (bytes.size() != 16) throw std::runtime_error("drevik_packet_key must hold 16 bytes");
    std::array<uint8_t, 16> key{};
    std::memcpy(key.data(), bytes.data(), 16);
    return key;
}

Camera::Camera(const std::string& ip, uint16_t port)
    : link_(ip, port),
      packet_key_(settingsPacketKey()),
      streamer_(
          [this](uint8_t channel, uint8_t stream, uint32_t command, uint8_t head_stream, uint32_t value,
                 const Bytes& payload) {
              AppHead head;
              head.stream = head_stream;
              head.command = command;
              head.value = value;
              head.length = static_cast<uint32_t>(payload.size());
              sendAppMessage(channel, stream, head, payload);
          },
          [this] { return link_.unsent(); }) {
    link_.detectKcpFromFirstDatagram();
    // A plain prelogin or login from another client opens a session of its own.
    link_.setSessionOpener([](const Bytes& datagram) {
        auto decoded = decode(datagram, nullptr);
        if (!decoded || decoded->type != 1) return false;
        cJSON* json = cJSON_Parse(decoded->text.c_str());
        const std::string op = json != nullptr ? stringMember(json, "operation") : "";
        cJSON_Delete(json);
        return op == "prelogin" || op == "login";
    });
    thread_ = std::thread([this] { run(); });
}

Camera::~Camera() {
    streamer_.stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    thread_.join();
}

void Camera::script(const std::function<void(CameraScript&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(script_);
}

void Camera::setSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
    link_.setSilent(silent);
}

std::vector<std::string> Camera::operations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return operations_;
}
std::vector<std::string> Camera::controlTexts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}
std::vector<std::string> Camera::sentTexts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}
uint32_t Camera::linkConv() const { return link_.lastConv(); }
std::vector<Camera::Clock::time_point> Camera::handshakeTimes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handshakes_;
}
std::optional<uint32_t> Camera::preloginSessionId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return prelogin_sessionid_;
}
std::optional<uint32_t> Camera::loginSessionId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return login_sessionid_;
}
std::string Camera::loginUser() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return user_;
}
std::string Camera::loginPassword() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return password_;
}
Bytes Camera::loginAddData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return adddata_;
}
int Camera::version() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return version_;
}
bool Camera::loggedIn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return logged_in_;
}
std::vector<Request> Camera::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t Camera::pendingReplies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
}

bool Camera::waitFor(const std::function<bool(const Camera&)>& done, int timeout_ms) const {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < end) {
        if (done(*this)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done(*this);
}

void Camera::sendControl(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    sendText(text);
}

void Camera::sendText(const std::string& text) {
    sent_.push_back(text);
    sendNow(encodeControl(text, cipherLocked()));
}

bool Camera::sendApp(uint8_t channel, uint8_t stream, const AppHead& head, const Bytes& payload) {
    return sendAppMessage(channel, stream, head, payload);
}

bool Camera::sendAppMessage(uint8_t channel, uint8_t stream, const AppHead& head, const Bytes& payload) {
    std::optional<SessionCipher> cipher;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (silent_) return false;
        // Nothing of the old session goes to a new client.
        if (link_.peerChanges() != peer_changes_) return false;
        if (has_cipher_) cipher = cipher_;
    }
    DataMessage m{channel, stream, 6, 0, head.encode()};
    m.body.insert(m.body.end(), payload.begin(), payload.end());
    return link_.send(encodeData(m, cipher ? &*cipher : nullptr));
}

bool Camera::sendNotice(uint8_t channel, uint8_t stream, uint32_t command, uint32_t value, const Bytes& payload) {
    AppHead head;
    head.command = command;
    head.value = value;
    head.length = static_cast<uint32_t>(payload.size());
    return sendAppMessage(channel, stream, head, payload);
}

bool Camera::sendLiveFrame(uint8_t channel, uint8_t service_stream, uint8_t head_stream, const MediaFrame& frame,
                           MediaFormat format, const WireFault& fault) {
    LivePayload live = encodeLive(frame, format, fault);
    AppHead head;
    head.stream = head_stream;
    head.command = live.command;
    head.length = static_cast<uint32_t>(live.payload.size());
    return sendAppMessage(channel, service_stream, head, live.payload);
}

bool Camera::sendPlaybackFrame(uint8_t channel, uint32_t playback_id, const MediaFrame& frame,
                               const WireFault& fault) {
    return sendNotice(channel, 8, cmd::kPlaybackFrame, playback_id, encodeNewMedia(frame, fault));
}

bool Camera::sendPlaybackEmpty(uint8_t channel, uint32_t playback_id) {
    return sendNotice(channel, 8, cmd::kPlaybackFrame, playback_id, {});
}

bool Camera::sendDownloadBlock(uint8_t channel, const Bytes& block) {
    return sendNotice(channel, 9, cmd::kDownloadData, 0, block);
}

bool Camera::sendAlarm(uint8_t channel, uint16_t operation, const std::string& json) {
    return sendNotice(channel, 16, static_cast<uint32_t>(cmd::kAlarmGroup) << 16 | operation, 0,
                      Bytes(json.begin(), json.end()));
}

bool Camera::sendFormatProgress(uint8_t channel, uint32_t value) {
    return sendNotice(channel, 16, cmd::kFormatProgress, value, {});
}

bool Camera::sendEvent(uint8_t channel, uint32_t value) { return sendNotice(channel, 16, cmd::kEvent, value, {}); }

void Camera::sendRaw(const Bytes& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    sendNow(message);
}

void Camera::sendNow(const Bytes& message) {
    if (!silent_) link_.send(message);
}

SessionCipher Camera::freshCipher(std::string* key_text) const {
    SessionCipher c;
    c.key = packet_key_;
    RAND_bytes(c.iv.data(), static_cast<int>(c.iv.size()));
    *key_text = base64Encode(c.iv.data(), c.iv.size());
    return c;
}

void Camera::run() {
    Bytes unit;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
            flushPending();
        }
        uint64_t peer_changes = 0;
        if (!link_.receive(unit, 5, peer_changes)) continue;
        if (peer_changes != peerChangesSeen()) forgetSession(peer_changes);
        deal(unit);
    }
}

uint64_t Camera::peerChangesSeen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peer_changes_;
}

void Camera::forgetSession(uint64_t peer_changes) {
    streamer_.dropStreams();
    std::lock_guard<std::mutex> lock(mutex_);
    peer_changes_ = peer_changes;
    pending_.clear();
    has_cipher_ = false;
    version_ = -1;
    logged_in_ = false;
    prelogin_sessionid_.reset();
    login_sessionid_.reset();
    changed_.notify_all();
}

void Camera::flushPending() {
    const auto now = Clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->at <= now) {
            sendNow(it->message);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

void Camera::deal(const Bytes& unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (silent_) return;
    if (version_ < 0 && link_.kcpMode()) version_ = 2;
    auto decoded = decode(unit, cipherLocked());
    if (!decoded) return;
    if (decoded->type == 1)
        dealControl(decoded->text);
    else if (decoded->type == 2)
        dealData(decoded->data);
    changed_.notify_all();
}

void Camera::dealControl(const std::string& text) {
    texts_.push_back(text);
    cJSON* json = cJSON_Parse(text.c_str());
    const std::string op = json != nullptr ? stringMember(json, "operation") : "";
    operations_.push_back(op);
    const cJSON* param = json != nullptr ? cJSON_GetObjectItemCaseSensitive(json, "param") : nullptr;
    if (op == "prelogin") {
        const uint32_t sid = numberMember(param, "sessionid").value_or(0);
        prelogin_sessionid_ = sid;
        version_ = static_cast<int>((sid >> 16) & 0xFF);
        answerLogin("prelogin_response", script_.prelogin, true, sid);
    } else if (op == "login") {
        const uint32_t sid = numberMember(param, "sessionid").value_or(0);
        login_sessionid_ = sid;
        if (!prelogin_sessionid_) version_ = static_cast<int>((sid >> 16) & 0xFF);
        const std::string key = stringMember(param, "encryptionkey");
        user_ = unprotect(packet_key_, key, stringMember(param, "user"));
        password_ = unprotect(packet_key_, key, stringMember(param, "password"));
        auto extra = base64Decode(stringMember(param, "loginadddata"));
        adddata_ = extra ? *extra : Bytes{};
        answerLogin("login_response", script_.login, false, prelogin_sessionid_.value_or(sid));
    } else if (op == "handshake") {
        handshakes_.push_back(Clock::now());
        if (script_.answer_handshakes) sendText("{\"operation\":\"handshake\"}");
    } else if (op == "logout") {
        logged_in_ = false;
    }
    cJSON_Delete(json);
}

void Camera::answerLogin(const char* operation, const LoginScript& s, bool prelogin, uint32_t sessionid) {
    switch (s.answer) {
    case Answer::Ignore:
        return;
    case Answer::NotJson:
        sendText("login answer, not json");
        return;
    case Answer::NoCode: {
        cJSON* json = cJSON_CreateObject();
        cJSON_AddStringToObject(json, "operation", operation);
        cJSON_AddStringToObject(json, "msg", "no code here");
        sendText(printed(json));
        cJSON_Delete(json);
        return;
    }
    case Answer::Code:
        break;
    }
    cJSON* json = cJSON_CreateObject();
    cJSON_AddStringToObject(json, "operation", operation);
    cJSON_AddNumberToObject(json, "code", s.code);
    cJSON_AddStringToObject(json, "msg", messageOf(s.code));
    std::optional<SessionCipher> next;
    if (s.code == 0 && s.hand_out_key) {
        std::string key_text;
        next = freshCipher(&key_text);
        cJSON_AddStringToObject(json, "encryptionkey", key_text.c_str());
    }
    if (!prelogin) cJSON_AddNumberToObject(json, "sessionid", sessionid);
    // The answer travels under the cipher of before; the new one holds after it.
    sendText(printed(json));
    cJSON_Delete(json);
    if (next) {
        cipher_ = *next;
        has_cipher_ = true;
    }
    if (!prelogin && s.code == 0) {
        logged_in_ = true;
        if (version_ == 1) link_.useKcp(sessionid & 0xFFFF);
    }
}

void Camera::dealData(const DataMessage& m) {
    if (m.kind != 6) return;
    auto head = AppHead::decode(m.body);
    if (!head) return;
    Request r{m.channel, m.stream, *head, Bytes(m.body.begin() + 64, m.body.end())};
    requests_.push_back(r);
    const std::optional<ReplyScript> transfer = answerTransfer(r);
    auto found = script_.replies.find(head->command);
    const ReplyScript& s = transfer ? *transfer : found != script_.replies.end() ? found->second : script_.default_reply;
    const Clock::time_point at = Clock::now() + std::chrono::milliseconds(s.delay_ms);
    steerStreams(r, s.answer && s.result == 100, at);
    if (!s.answer) return;
    // A query the recordings answer: their code unless another is scripted.
    const bool stored = head->command == cmd::kPlaybackQuery && recordings_.serving();
    const RecordingStore::QueryAnswer answer =
        stored ? recordings_.answerQuery(m.channel, std::string(r.payload.begin(), r.payload.end()))
               : RecordingStore::QueryAnswer{};
    AppHead reply;
    reply.command = s.command.value_or(head->command == cmd::kPlaybackQuery ? cmd::kPlaybackQueryReply : head->command);
    reply.result = stored && s.result == 100 ? answer.code : s.result;
    reply.value = head->value;
    reply.token = s.forged_token ? s.token : head->token;
    reply.length = static_cast<uint32_t>(s.payload.size());
    DataMessage out{m.channel, 16, 6, 0, reply.encode()};
    out.body.insert(out.body.end(), s.payload.begin(), s.payload.end());
    const Bytes message = encodeData(out, cipherLocked());
    for (int i = 0; i <= s.duplicates; ++i) pending_.push_back({at, message});
    if (s.late_ms >= 0) pending_.push_back({at + std::chrono::milliseconds(s.late_ms), message});
    if (reply.result == 100) {
        for (const auto& [delay_ms, text] : answer.results) {
            AppHead result;
            result.command = cmd::kPlaybackQueryReply;
            result.result = 100;
            result.value = head->value;
            result.length = static_cast<uint32_t>(text.size());
            DataMessage notice{m.channel, 16, 6, 0, result.encode()};
            notice.body.insert(notice.body.end(), text.begin(), text.end());
            pending_.push_back({at + std::chrono::milliseconds(delay_ms), encodeData(notice, cipherLocked())});
        }
    }
    flushPending();
    if (silent_after_reply_) {
        silent_ = true;
        link_.setSilent(true);
    }
}

void Camera::receiveTransfers(const TransferScript& script) {
    std::lock_guard<std::mutex> lock(mutex_);
    transfer_.emplace();
    transfer_->setScript(script);
    silent_after_reply_ = false;
}

void Camera::scriptTransfers(const std::function<void(TransferScript&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!transfer_) transfer_.emplace();
    change(transfer_->script());
}

TransferRecord Camera::transfer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return transfer_ ? transfer_->record() : TransferRecord();
}

std::optional<ReplyScript> Camera::answerTransfer(const Request& r) {
    if (!transfer_ || !TransferReceiver::handles(r.head.command)) return std::nullopt;
    const TransferReceiver::Answer a = transfer_->receive(r.head.command, r.payload);
    ReplyScript s;
    s.answer = a.answer;
    s.result = a.result;
    s.payload = a.payload;
    silent_after_reply_ = silent_after_reply_ || a.fall_silent;
    return s;
}

void Camera::steerStreams(const Request& r, bool accepted, Clock::time_point at) {
    const uint8_t s = r.head.stream;
    auto liveScript = [&]() -> const StreamScript& {
        auto found = script_.live.find(s);
        return found != script_.live.end() ? found->second : script_.live_default;
    };
    switch (r.head.command) {
    case cmd::kLiveStart:
        if (accepted) streamer_.startLive(r.channel, s, liveScript(), true, true, at);
        break;
    case cmd::kVideoStartOld:
        if (accepted) streamer_.startLive(r.channel, s, liveScript(), true, false, at);
        break;
    case cmd::kAudioStartOld:
        if (accepted) streamer_.startLive(r.channel, s, liveScript(), false, true, at);
        break;
    case cmd::kLiveStop:
    case cmd::kVideoStopOld:
        streamer_.stopLive(r.channel, s);
        break;
    case cmd::kAudioStopOld:
        streamer_.setLiveAudio(r.channel, s, false);
        break;
    case cmd::kPlaybackStart:
    case cmd::kPlaybackDownloadStart:
        if (accepted && !recordings_.startPlayback(r.channel, r.head.value, std::string(r.payload.begin(), r.payload.end()),
                                                   r.head.command == cmd::kPlaybackDownloadStart, at))
            streamer_.startPlayback(r.channel, r.head.value, script_.playback, at);
        break;
    case cmd::kPlaybackStop:
    case cmd::kPlaybackDownloadStop:
        recordings_.stopPlayback(r.channel, r.head.value);
        break;
    case cmd::kPlaybackPause:
    case cmd::kPlaybackResume:
    case cmd::kPlaybackSeek:
    case cmd::kPlaybackSpeed:
        if (accepted)
            recordings_.controlPlayback(r.channel, r.head.value, r.head.command,
                                        std::string(r.payload.begin(), r.payload.end()));
        break;
    case cmd::kDownloadStart:
        if (accepted) streamer_.startDownload(r.channel, script_.download, at);
        break;
    case cmd::kDownloadStop:
        streamer_.stopDownload(r.channel);
        break;
    default:
        break;
    }
}

}  // namespace fake_drevik
