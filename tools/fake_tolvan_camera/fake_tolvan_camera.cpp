#include "fake_tolvan_camera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

namespace fake_tolvan {

namespace {

constexpr uint32_t kConnMagic = 0xF1F2F3F4u;

int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void put64(Bytes& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

Bytes connHead(uint8_t type, uint16_t value, uint32_t length) {
    Bytes h(16, 0);
    put32(h, 0, kConnMagic);
    h[4] = 1;
    h[8] = type;
    h[9] = 16;
    put16(h, 10, value);
    put32(h, 12, length);
    return h;
}

std::string randomText(size_t n) {
    static const char set[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device rd;
    std::string s(n, 'a');
    for (auto& c : s) c = set[rd() % 62];
    return s;
}

}  // namespace

struct FakeTolvanCamera::Conn {
    int fd = -1;
    int id = 0;
    uint16_t channel = 0;
    int peer_port = 0;
    std::mutex write_mu;
    std::atomic<bool> logged_in{false};
    std::atomic<bool> closed{false};
    std::atomic<int> mask{-1};

    bool write(const Bytes& b) {
        std::lock_guard<std::mutex> lock(write_mu);
        if (closed || fd < 0) return false;
        size_t off = 0;
        while (off < b.size()) {
            ssize_t n = ::send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                return false;
            }
            off += static_cast<size_t>(n);
        }
        return true;
    }
    void shut() {
        closed = true;
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
};

FakeTolvanCamera::FakeTolvanCamera(Config cfg) : cfg_(std::move(cfg)) {}

FakeTolvanCamera::~FakeTolvanCamera() { stop(); }

DigestTexts FakeTolvanCamera::texts() {
    DigestTexts t;
    if (!cfg_.digest_texts.empty() && parseDigestTexts(cfg_.digest_texts, t)) return t;
    return settingsDigestTexts();
}

bool FakeTolvanCamera::start() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return false;
    int on = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(cfg_.port));
    if (inet_pton(AF_INET, cfg_.address.c_str(), &sa.sin_addr) != 1 ||
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || ::listen(listen_fd_, 64) != 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        return false;
    }
    running_ = true;
    accept_thread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void FakeTolvanCamera::stop() {
    if (!running_.exchange(false)) return;
    stopVideoStream();
    if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
    if (accept_thread_.joinable()) accept_thread_.join();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
    for (auto& c : liveConnections()) c->shut();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& c : conns_) c->shut();
    }
    cv_.notify_all();
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            threads.swap(threads_);
        }
        if (threads.empty()) break;
        for (auto& t : threads) t.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& c : conns_)
        if (c->fd >= 0) {
            ::close(c->fd);
            c->fd = -1;
        }
    conns_.clear();
}

void FakeTolvanCamera::acceptLoop() {
    while (running_) {
        pollfd p {listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        sockaddr_in peer {};
        socklen_t len = sizeof(peer);
        int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        auto c = std::make_shared<Conn>();
        c->fd = fd;
        c->peer_port = ntohs(peer.sin_port);
        std::lock_guard<std::mutex> lock(mutex_);
        c->id = next_conn_++;
        ++accepted_;
        conns_.push_back(c);
        threads_.emplace_back([this, c] { serve(c); });
        cv_.notify_all();
    }
}

namespace {

// Reads exactly n bytes; false on close, error, time-out or when `running` drops.
bool readExact(int fd, uint8_t* buf, size_t n, int timeout_ms, const std::atomic<bool>& running,
               const std::atomic<bool>* paused = nullptr) {
    size_t got = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got < n) {
        if (!running) return false;
        if (paused && *paused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (timeout_ms >= 0 && std::chrono::steady_clock::now() > deadline) return false;
        pollfd p {fd, POLLIN, 0};
        int rc = ::poll(&p, 1, 100);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) continue;
        ssize_t r = ::recv(fd, buf + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

bool FakeTolvanCamera::login(const std::shared_ptr<Conn>& c) {
    AuthMode mode;
    bool force;
    uint16_t forced;
    std::string user, password;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        mode = cfg_.auth;
        force = cfg_.force_login_result;
        forced = cfg_.login_result;
        user = cfg_.user;
        password = cfg_.password;
    }
    const DigestTexts t = texts();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return !logins_held_ || !running_ || c->closed; });
    }
    if (mode == AuthMode::Silent) {
        uint8_t scratch[256];
        while (running_ && !c->closed) {
            pollfd p {c->fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            if (::recv(c->fd, scratch, sizeof(scratch), 0) <= 0) break;
        }
        return false;
    }
    std::string ch1 = randomText(20), ch2 = randomText(8);
    if (mode != AuthMode::None) {
        uint8_t type = 1;
        switch (mode) {
        case AuthMode::Type0: type = 0; break;
        case AuthMode::Type1: type = 1; break;
        case AuthMode::Type2:
        case AuthMode::Type2WrongProof: type = 2; break;
        case AuthMode::Type3: type = 3; break;
        default: break;
        }
        if (mode == AuthMode::Type2) {
            char port[16];
            std::snprintf(port, sizeof(port), "%08d", c->peer_port);
            ch2 = digest(t, port, nullptr, 1);
        } else if (mode == AuthMode::Type2WrongProof) {
            ch2 = "Wr0ngPrf";
        }
        Bytes info(64, 0);
        info[0] = type;
        std::memcpy(&info[4], ch1.data(), ch1.size());
        std::memcpy(&info[36], ch2.data(), ch2.size());
        Bytes frame = connHead(6, 0, 64);
        frame.insert(frame.end(), info.begin(), info.end());
        c->write(frame);
    }
    uint8_t head[16];
    if (!readExact(c->fd, head, 16, 10000, running_)) return false;
    Frame f;
    f.conn = c->id;
    f.raw.assign(head, head + 16);
    f.type = head[8];
    f.value = get16(head + 10);
    uint32_t len = get32(head + 12);
    if (get32(head) != kConnMagic || head[8] != 1 || len < 64 || len > 65536) {
        record(f);
        return false;
    }
    Bytes body(len);
    if (!readExact(c->fd, body.data(), len, 5000, running_)) return false;
    f.raw.insert(f.raw.end(), body.begin(), body.end());
    f.channel = f.value;
    c->channel = f.value;
    record(f);

    LoginRecord rec;
    rec.conn = c->id;
    rec.channel = f.value;
    rec.auth_type = body[0];
    rec.user_field.assign(reinterpret_cast<char*>(&body[4]), 32);
    rec.digest.assign(reinterpret_cast<char*>(&body[36]), 8);
    rec.key.assign(reinterpret_cast<char*>(&body[52]), 8);
    rec.user_data.assign(body.begin() + 64, body.end());
    std::string sentUser(rec.user_field.c_str(), strnlen(rec.user_field.data(), 32));
    if (rec.auth_type == 1) {
        rec.digest_ok = rec.digest == digest(t, password, nullptr, 1) &&
                        std::all_of(body.begin() + 44, body.begin() + 64, [](uint8_t b) { return b == 0; });
    } else if (rec.auth_type == 2) {
        std::string key = digest(t, ch1, &ch2, 2);
        rec.digest_ok = rec.key == key && rec.digest == digest(t, password, &key, 2);
    }
    uint16_t result = force ? forced : ((sentUser == user && rec.digest_ok) ? 0 : 0xE002);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto refused = refused_.find(rec.channel);
        if (refused != refused_.end()) result = refused->second;
        rec.result = result;
        logins_.push_back(rec);
    }
    cv_.notify_all();
    // Live before the reply leaves: a client that sees its login succeed may
    // ask the camera to talk to it at once.
    if (result == 0) c->logged_in = true;
    c->write(connHead(1, result, 0));
    return result == 0;
}

void FakeTolvanCamera::serve(std::shared_ptr<Conn> c) {
    if (!login(c)) {
        // A refused login: the camera closes its side after the reply.
        c->shut();
        cv_.notify_all();
        return;
    }
    c->logged_in = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.emplace_back([this, c] { keepaliveLoop(c); });
    }
    cv_.notify_all();
    uint8_t head[16];
    while (running_ && !c->closed) {
        if (!readExact(c->fd, head, 16, -1, running_, &paused_)) break;
        Frame f;
        f.conn = c->id;
        f.channel = c->channel;
        f.raw.assign(head, head + 16);
        f.type = head[8];
        f.value = get16(head + 10);
        uint32_t len = get32(head + 12);
        if (len > (64u << 20)) break;
        if (len > 0) {
            Bytes body(len);
            if (!readExact(c->fd, body.data(), len, -1, running_, &paused_)) break;
            f.raw.insert(f.raw.end(), body.begin(), body.end());
        }
        if (f.type == 5) c->mask = f.value;
        if (f.type == 4 && f.raw.size() >= 56) {
            const uint8_t* m = f.raw.data() + 16;
            f.minor = m[16];
            f.major = m[17];
            f.param = get32(m + 20);
            f.cookie = get64(m + 24);
            f.body.assign(f.raw.begin() + 56, f.raw.end());
        }
        uint8_t type = f.type;
        record(f);
        if (type == 2) break;
        if (type == 4) handleData(c, f);
    }
    c->shut();
    cv_.notify_all();
}

void FakeTolvanCamera::keepaliveLoop(std::shared_ptr<Conn> c) {
    auto last = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_ && !c->closed) {
        cv_.wait_for(lock, std::chrono::milliseconds(50));
        int period = cfg_.keepalive_ms;
        if (period <= 0) {
            last = std::chrono::steady_clock::now();
            continue;
        }
        if (std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(period)) {
            last = std::chrono::steady_clock::now();
            lock.unlock();
            c->write(connHead(3, 0, 0));
            lock.lock();
        }
    }
}

bool FakeTolvanCamera::answerTransfer(const Frame& f, CommandReply& reply) {
    const uint16_t word = commandWord(f.major, f.minor);
    if (!transfers_ || !TransferDesk::handles(word)) return false;
    const TransferDesk::Answer a = transfers_->receive(word, f.body);
    reply = CommandReply();
    reply.reply = a.answer;
    reply.result = a.result;
    reply.param = a.param;
    if (a.fall_silent) silent_ = true;
    return true;
}

void FakeTolvanCamera::handleData(const std::shared_ptr<Conn>& c, Frame& f) {
    if (f.cookie == 0 || silent_) return;
    CommandReply r;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!answerTransfer(f, r)) {
            auto it = replies_.find(commandWord(f.major, f.minor));
            r = it != replies_.end() ? it->second : default_reply_;
        }
    }
    if (!r.reply) return;
    Bytes body(r.body.begin(), r.body.end());
    Bytes frame = messageFrame(f.major, f.minor, r.param, f.cookie, body, r.result);
    if (r.delay_ms <= 0) {
        c->write(frame);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.emplace_back([this, c, frame, delay = r.delay_ms] {
        std::unique_lock<std::mutex> l(mutex_);
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
        while (running_ && std::chrono::steady_clock::now() < until) cv_.wait_until(l, until);
        l.unlock();
        if (running_) c->write(frame);
    });
}

Bytes FakeTolvanCamera::messageFrame(uint8_t major, uint8_t minor, uint32_t param, uint64_t cookie, const Bytes& body,
                                     uint16_t result) {
    Bytes m = connHead(4, 0, static_cast<uint32_t>(40 + body.size()));
    size_t at = m.size();
    m.resize(at + 40, 0);
    put16(m, at, 0xFFE8);
    m[at + 2] = 1;
    m[at + 16] = minor;
    m[at + 17] = major;
    put16(m, at + 18, result);
    put32(m, at + 20, param);
    put64(m, at + 24, cookie);
    put32(m, at + 36, static_cast<uint32_t>(body.size()));
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

Bytes FakeTolvanCamera::mediaBody(bool video, const Bytes& frame, const MediaHeader& h) {
    uint16_t hl = h.header_len ? h.header_len : 32;
    Bytes b(hl < 32 ? 32 : hl, 0);
    put16(b, 0, hl);
    if (video) {
        for (int i = 0; i < 6; ++i) put16(b, 4 + 2 * i, h.v[i]);
    } else {
        for (int i = 0; i < 3; ++i) put32(b, 4 + 4 * i, h.a32[i]);
    }
    put32(b, 16, h.frame_len >= 0 ? static_cast<uint32_t>(h.frame_len) : static_cast<uint32_t>(frame.size()));
    put32(b, 20, h.extra);
    put64(b, 24, h.timestamp);
    b.resize(hl < 32 ? 32 : hl);
    b.insert(b.end(), frame.begin(), frame.end());
    return b;
}

std::vector<std::shared_ptr<FakeTolvanCamera::Conn>> FakeTolvanCamera::liveConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<Conn>> out;
    for (auto& c : conns_)
        if (c->logged_in && !c->closed) out.push_back(c);
    return out;
}

std::vector<std::shared_ptr<FakeTolvanCamera::Conn>> FakeTolvanCamera::liveConnectionsOf(uint16_t channel) {
    std::vector<std::shared_ptr<Conn>> out;
    for (auto& c : liveConnections())
        if (c->channel == channel) out.push_back(c);
    return out;
}

void FakeTolvanCamera::sendMessageTo(uint16_t channel, uint8_t major, uint8_t minor, uint32_t param,
                                     const Bytes& body, uint16_t result) {
    const Bytes frame = messageFrame(major, minor, param, 0, body, result);
    for (auto& c : liveConnectionsOf(channel)) c->write(frame);
}

void FakeTolvanCamera::sendVideoTo(uint16_t channel, const Bytes& frame, const MediaHeader& h) {
    sendMessageTo(channel, 16, 0, 0, mediaBody(true, frame, h));
}

void FakeTolvanCamera::sendAudioTo(uint16_t channel, const Bytes& frame, const MediaHeader& h) {
    sendMessageTo(channel, 17, 0, 0, mediaBody(false, frame, h));
}

void FakeTolvanCamera::sendCodecTo(uint16_t channel, const std::string& json) {
    sendMessageTo(channel, 18, 0, 0, Bytes(json.begin(), json.end()));
}

int FakeTolvanCamera::mediaMaskOfChannel(uint16_t channel) {
    const auto conns = liveConnectionsOf(channel);
    return conns.empty() ? -1 : conns.back()->mask.load();
}

int FakeTolvanCamera::loggedInOn(uint16_t channel) { return static_cast<int>(liveConnectionsOf(channel).size()); }

void FakeTolvanCamera::refuseChannel(uint16_t channel, uint16_t result) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (result == 0) refused_.erase(channel);
    else refused_[channel] = result;
}

void FakeTolvanCamera::holdLogins(bool held) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        logins_held_ = held;
    }
    cv_.notify_all();
}

void FakeTolvanCamera::receiveTransfers(const TransferScript& script) {
    std::lock_guard<std::mutex> lock(mutex_);
    transfers_ = std::make_unique<TransferDesk>(script);
    silent_ = false;
}

TransferRecord FakeTolvanCamera::transfer() {
    std::lock_guard<std::mutex> lock(mutex_);
    return transfers_ ? transfers_->record() : TransferRecord();
}

void FakeTolvanCamera::sendClose() {
    for (auto& c : liveConnections()) c->write(connHead(2, 0, 0));
}

void FakeTolvanCamera::dropConnections() {
    for (auto& c : liveConnections()) c->shut();
}

void FakeTolvanCamera::sendMessage(uint8_t major, uint8_t minor, uint32_t param, uint64_t cookie, const Bytes& body,
                                   uint16_t result) {
    Bytes frame = messageFrame(major, minor, param, cookie, body, result);
    for (auto& c : liveConnections()) c->write(frame);
}

void FakeTolvanCamera::sendVideo(const Bytes& frame, const MediaHeader& h) {
    sendMessage(16, 0, 0, 0, mediaBody(true, frame, h));
}

void FakeTolvanCamera::sendAudio(const Bytes& frame, const MediaHeader& h) {
    sendMessage(17, 0, 0, 0, mediaBody(false, frame, h));
}

void FakeTolvanCamera::sendRaw(const Bytes& bytes) {
    for (auto& c : liveConnections()) c->write(bytes);
}

void FakeTolvanCamera::startVideoStream(std::vector<Bytes> frames, int fps) {
    startVideoStream(std::move(frames), fps, VideoStreamOptions{});
}

void FakeTolvanCamera::startVideoStream(std::vector<Bytes> frames, int fps, const VideoStreamOptions& options) {
    stopVideoStream();
    if (frames.empty()) return;
    stream_frames_ = std::move(frames);
    stream_fps_ = fps;
    stream_options_ = options;
    streaming_ = true;
    stream_thread_ = std::thread([this] { streamLoop(); });
}

void FakeTolvanCamera::stopVideoStream() {
    streaming_ = false;
    if (stream_thread_.joinable()) stream_thread_.join();
}

namespace {

// An Annex B access unit holding an IDR slice or a sequence parameter set.
bool isH264KeyFrame(const Bytes& frame) {
    for (size_t i = 0; i + 3 < frame.size(); ++i) {
        if (frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 1) continue;
        const int type = frame[i + 3] & 0x1F;
        if (type == 5 || type == 7) return true;
    }
    return false;
}

}  // namespace

void FakeTolvanCamera::streamLoop() {
    size_t i = 0;
    auto next = std::chrono::steady_clock::now();
    while (streaming_ && running_) {
        if (stream_options_.once && i >= stream_frames_.size()) break;
        const Bytes& frame = stream_frames_[i % stream_frames_.size()];
        MediaHeader h;
        h.v[0] = 0;  // H.264
        h.v[1] = stream_options_.width;
        h.v[2] = stream_options_.height;
        if (stream_options_.mark_key_frames) h.v[5] = isH264KeyFrame(frame) ? 0 : 1;
        h.timestamp = static_cast<uint64_t>(nowUs());
        Bytes body = mediaBody(true, frame, h);
        Bytes msg = messageFrame(16, 0, 0, 0, body);
        bool any = false;
        for (auto& c : liveConnections())
            if (c->mask >= 0 && (c->mask & 1) && c->write(msg)) {
                any = true;
                ++streamed_;
            }
        // Round robin goes on past a frame nobody took; once-only waits.
        if (any || !stream_options_.once) ++i;
        if (!any) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (stream_options_.once) {
                next = std::chrono::steady_clock::now();
                continue;
            }
        }
        if (stream_fps_ > 0) {
            next += std::chrono::microseconds(1000000 / stream_fps_);
            std::this_thread::sleep_until(next);
        }
    }
}

void FakeTolvanCamera::record(Frame f) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(std::move(f));
    }
    cv_.notify_all();
}

void FakeTolvanCamera::setAuth(AuthMode m) {
    std::lock_guard<std::mutex> lock(mutex_);
    cfg_.auth = m;
}

void FakeTolvanCamera::setLoginResult(bool force, uint16_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    cfg_.force_login_result = force;
    cfg_.login_result = value;
}

void FakeTolvanCamera::setKeepalive(int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    cfg_.keepalive_ms = ms;
}

void FakeTolvanCamera::setCommandReply(uint8_t major, uint8_t minor, CommandReply r) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[uint16_t(major << 8 | minor)] = std::move(r);
}

void FakeTolvanCamera::setDefaultReply(CommandReply r) {
    std::lock_guard<std::mutex> lock(mutex_);
    default_reply_ = std::move(r);
}

void FakeTolvanCamera::setCredentials(const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> lock(mutex_);
    cfg_.user = user;
    cfg_.password = password;
}

std::vector<Frame> FakeTolvanCamera::frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

std::vector<LoginRecord> FakeTolvanCamera::logins() {
    std::lock_guard<std::mutex> lock(mutex_);
    return logins_;
}

int FakeTolvanCamera::accepted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

int FakeTolvanCamera::loggedIn() { return static_cast<int>(liveConnections().size()); }

int FakeTolvanCamera::mediaMask(int conn) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& c : conns_)
        if (c->id == conn) return c->mask;
    return -1;
}

void FakeTolvanCamera::clearRecords() {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
    logins_.clear();
}

int FakeTolvanCamera::count(uint8_t type) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (auto& f : frames_)
        if (f.type == type) ++n;
    return n;
}

bool FakeTolvanCamera::waitFor(const std::function<bool()>& pred, int timeout_ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(20));
    }
}

}  // namespace fake_tolvan
