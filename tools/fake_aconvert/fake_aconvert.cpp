/*
 * Plays the server side of a framed request and answer protocol on a Unix socket, with answers a
 * test can hold back or spoil. An acceptor thread starts one serve() thread per connection, which
 * checks and decodes each frame and passes it to answer(); that records the request, takes the
 * next scripted action and sends through sendOn(). mu_ guards the state shared with the test and
 * changed_ wakes its waiting calls, while writeMu_ keeps frames whole on the wire. Stop() must
 * join the threads before it closes their descriptors.
 */
#include "fake_aconvert.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/crc.hpp>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace fakeaconvert {
namespace {

constexpr int32_t kOpen = 30501;
constexpr int32_t kClose = 30502;
constexpr int32_t kConvert = 30503;

// The sum starts at 0, without bit reflection or a final XOR. Another start value with the same
// polynomial would give different sums, so both ends must agree on all of these.
uint16_t crc16(const uint8_t* p, size_t n) {
    boost::crc_optimal<16, 0x1021, 0, 0, false, false> crc;
    crc.process_bytes(p, n);
    return crc.checksum();
}

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes 0xAC 0x02. A
// negative number cast to uint64_t takes ten bytes.
void putVarint(Bytes& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// A cursor over the request's compact command; every read is bounded.
struct Cursor {
    // Held by reference, so the buffer must outlive the cursor.
    const Bytes& b;
    size_t at = 0;
    // Once false it stays false, while failed reads return zero or nothing. A caller can therefore
    // decode a whole payload and check once at the end.
    bool ok = true;
    uint8_t byte() {
        if (at >= b.size()) {
            ok = false;
            return 0;
        }
        return b[at++];
    }
    uint64_t varint() {
        uint64_t v = 0;
        // At most ten bytes are read; a tenth that still asks for more is a failure. Past the end
        // byte() returns 0, which ends the loop with ok already false.
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t x = byte();
            v |= uint64_t{x & 0x7Fu} << shift;
            if (!(x & 0x80)) return v;
        }
        ok = false;
        return 0;
    }
    Bytes take(uint64_t n) {
        // Compared with what is left rather than as at + n, which could wrap for a huge n taken
        // from the request. at never passes the size, so the subtraction cannot wrap.
        if (n > b.size() - at) {
            ok = false;
            return {};
        }
        Bytes out(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
        at += n;
        return out;
    }
};

// recv may deliver less than asked, so it is repeated until n bytes are in. A closed link or an
// error gives false, with the buffer perhaps partly filled.
bool readAll(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

Bytes frameAround(const Bytes& payload) {
    Bytes f{0x55, 0xAA};
    // The length counts what follows it: sequence, type, payload and two checksum bytes. A payload
    // of 3 gives length 7 and a frame of 11 bytes. It has 16 bits, so a payload may have at most
    // 65531 bytes.
    size_t length = payload.size() + 4;
    f.push_back(static_cast<uint8_t>(length >> 8));
    f.push_back(static_cast<uint8_t>(length));
    f.push_back(0);     // sequence
    f.push_back(0x04);  // direction 0, type 4
    f.insert(f.end(), payload.begin(), payload.end());
    // The sum covers all bytes before it, marker and length included, and goes out high byte
    // first.
    uint16_t sum = crc16(f.data(), f.size());
    f.push_back(static_cast<uint8_t>(sum >> 8));
    f.push_back(static_cast<uint8_t>(sum));
    return f;
}

Bytes commandPayload(uint64_t seq, bool withCommand, int32_t cid, const std::vector<int64_t>& ints,
                     const Bytes& bytes) {
    Bytes p{0x06, 0x00, 0x00};  // version 1, answer; no did, no sdid
    putVarint(p, seq);
    putVarint(p, 0);  // time stamp
    if (!withCommand) {
        p.push_back(0);
        return p;
    }
    p.push_back(1);
    // Widened with its sign, so that -1 goes out as ten bytes and serve()'s cast back to int32_t
    // restores it.
    putVarint(p, static_cast<uint64_t>(static_cast<int64_t>(cid)));
    p.push_back(static_cast<uint8_t>(ints.size()));
    for (int64_t v : ints) putVarint(p, static_cast<uint64_t>(v));
    p.push_back(0);  // strings
    putVarint(p, bytes.size());
    p.insert(p.end(), bytes.begin(), bytes.end());
    p.push_back(0);  // floats
    return p;
}

}  // namespace

// Reverses the audio and XORs each byte with the low byte of the handle: {1, 2, 3} under handle 1
// gives {2, 3, 0}. The result thus shows byte order and handle, though handles 1 and 257 give the
// same. Applied twice it restores the input.
Bytes FakeAconvert::Transform(int64_t handle, const Bytes& audio) {
    Bytes out(audio.rbegin(), audio.rend());
    for (uint8_t& b : out) b ^= static_cast<uint8_t>(handle);
    return out;
}

Bytes FakeAconvert::AnswerFrame(uint64_t seq, int32_t cid, const std::vector<int64_t>& ints, const Bytes& bytes) {
    return frameAround(commandPayload(seq, true, cid, ints, bytes));
}

FakeAconvert::FakeAconvert(std::chrono::seconds lifetime) : endOfLife_(std::chrono::steady_clock::now() + lifetime) {
    char tmpl[] = "/tmp/fake_aconvert.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    // Set by this constructor only; Stop() removes the folder just when dir_ is not empty, so a
    // caller's own folder stays.
    dir_ = tmpl;
    listenOn(dir_ + "/aconvert.sock");
}

FakeAconvert::FakeAconvert(std::string path, std::chrono::seconds lifetime)
    : endOfLife_(std::chrono::steady_clock::now() + lifetime) {
    listenOn(path);
}

void FakeAconvert::listenOn(const std::string& path) {
    path_ = path;
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0)
        throw std::runtime_error("fake aconvert: cannot listen on " + path_);
    // Started last, when the socket already listens, so a client can connect as soon as the
    // constructor returns.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeAconvert::~FakeAconvert() { Stop(); }

void FakeAconvert::Stop() {
    // Makes a second call return at once, as when the destructor follows an explicit Stop().
    if (stop_.exchange(true)) return;
    // Only the acceptor adds to servers_ and openFds_, so once it has ended both lists are final.
    acceptor_.join();
    {
        std::lock_guard<std::mutex> l(mu_);
        // Wakes the serve() threads blocked in recv; without it the joins below could wait for as
        // long as a client keeps its link open.
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : servers_) t.join();
    for (int fd : openFds_) ::close(fd);
    ::close(listenFd_);
    ::unlink(path_.c_str());
    if (!dir_.empty()) ::rmdir(dir_.c_str());
}

void FakeAconvert::acceptLoop() {
    while (!stop_ && std::chrono::steady_clock::now() < endOfLife_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms limit bounds how long a stop or the end of the lifetime goes unnoticed while
        // no client connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int connection = 0;
        {
            std::lock_guard<std::mutex> l(mu_);
            connection = ++connections_;
            newestFd_ = fd;
            // Listed before its thread starts, so a shutdown of all links also reaches this one.
            openFds_.push_back(fd);
            changed_.notify_all();
        }
        servers_.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
    // Past its lifetime the fake refuses new links and breaks every open one,
    // so nothing waits on it.
    ::shutdown(listenFd_, SHUT_RDWR);
    std::lock_guard<std::mutex> l(mu_);
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
}

void FakeAconvert::serve(int fd, int connection) {
    // A broken frame ends the link at once; the descriptor is closed by Stop
    // only, so ReleaseLate never writes to a reused number.
    struct Hangup {
        int fd;
        ~Hangup() { ::shutdown(fd, SHUT_RDWR); }
    } hangup{fd};
    while (!stop_) {
        Bytes head(4);
        if (!readAll(fd, head.data(), 4)) return;
        if (head[0] != 0x55 || head[1] != 0xAA) return;
        size_t length = size_t{head[2]} << 8 | head[3];
        Bytes frame = head;
        frame.resize(4 + length);
        if (!readAll(fd, frame.data() + 4, length)) return;
        // A shorter length leaves no room for sequence, type and checksum, and the payload range
        // below would run backwards. Length 4 is an empty payload.
        if (length < 4) return;
        uint16_t sum = crc16(frame.data(), frame.size() - 2);
        if ((uint16_t{frame[frame.size() - 2]} << 8 | frame[frame.size() - 1]) != sum) return;

        Request req;
        req.frame = frame;
        req.connection = connection;
        // Drops the six header bytes (marker, length, sequence, type) and the checksum.
        Bytes payload(frame.begin() + 6, frame.end() - 2);
        Cursor c{payload};
        // From here the reads follow the field order of commandPayload(): a leading byte, two
        // fields with a one-byte length, the number and the time stamp. They must keep this order,
        // as each field's place depends on the ones before.
        c.byte();
        c.take(c.byte());
        c.take(c.byte());
        req.seq = c.varint();
        c.varint();
        // Only the first command is decoded; what follows its bytes is left unread.
        if (c.byte() >= 1) {
            req.cid = static_cast<int32_t>(c.varint());
            for (int n = c.byte(), i = 0; i < n; ++i) req.ints.push_back(static_cast<int64_t>(c.varint()));
            for (int n = c.byte(), i = 0; i < n; ++i) c.take(c.byte());
            req.bytes = c.take(c.varint());
        }
        // A payload that ends too early drops the link before answer(), so it never shows up in
        // Requests().
        if (!c.ok) return;
        answer(fd, req);
    }
}

void FakeAconvert::answer(int fd, const Request& req) {
    Action action = Action::Answer;
    std::vector<int64_t> ints;
    Bytes bytes;
    {
        std::lock_guard<std::mutex> l(mu_);
        // Recorded before anything is sent, so a client that has its answer can count on the
        // request being listed.
        requests_.push_back(req);
        changed_.notify_all();
        // One entry is used per request, whichever connection it came on; with none left the
        // answer is a plain one.
        if (!script_.empty()) {
            action = script_.front();
            script_.pop_front();
        }
        int64_t handle = req.ints.empty() ? 0 : req.ints.front();
        switch (req.cid) {
        // The handle is used up even if the action then holds back or spoils the answer.
        case kOpen: ints = {nextHandle_++}; break;
        case kClose: ints = {closeCodes_.count(handle) ? closeCodes_[handle] : 0}; break;
        case kConvert:
            ints = {convertCode_};
            // A nonzero code carries no audio; convertEmpty_ gives the other case, code 0 with no
            // audio.
            if (convertCode_ == 0 && !convertEmpty_) bytes = Transform(handle, req.bytes);
            break;
        default: ints = {-1}; break;
        }
    }
    // Built and sent outside mu_, so a client slow to read does not block the test's calls.
    Bytes good = AnswerFrame(req.seq, req.cid, ints, bytes);
    switch (action) {
    case Action::Answer: sendOn(fd, good); break;
    case Action::Silent: break;
    case Action::Late: {
        std::lock_guard<std::mutex> l(mu_);
        held_.push_back(good);
        changed_.notify_all();
        break;
    }
    case Action::Twice:
        sendOn(fd, good);
        sendOn(fd, good);
        break;
    // Only the number is wrong; the frame is built anew, so its checksum still matches.
    case Action::UnknownNumber: sendOn(fd, AnswerFrame(req.seq + 100000, req.cid, ints, bytes)); break;
    case Action::NoCommand: sendOn(fd, frameAround(commandPayload(req.seq, false, 0, {}, {}))); break;
    case Action::NoInteger: sendOn(fd, AnswerFrame(req.seq, req.cid, {}, bytes)); break;
    case Action::BadMarker: {
        Bytes bad = good;
        // Changed after the checksum was computed, so that no longer matches either.
        bad[1] = 0xAB;
        sendOn(fd, bad);
        break;
    }
    case Action::BadChecksum: {
        Bytes bad = good;
        bad.back() ^= 0x01;
        sendOn(fd, bad);
        break;
    }
    // The request stays recorded; serve() ends when its next read fails.
    case Action::DropLink: ::shutdown(fd, SHUT_RDWR); break;
    }
}

void FakeAconvert::sendOn(int fd, const Bytes& frame) {
    // ReleaseLate() sends from the test's thread while serve() may be answering on the same
    // socket. The lock spans the whole loop, since a frame sent in parts could otherwise be mixed
    // with another.
    std::lock_guard<std::mutex> l(writeMu_);
    size_t off = 0;
    while (off < frame.size()) {
        // MSG_NOSIGNAL turns a write to a closed link into an error instead of a SIGPIPE that
        // would end the test program. The rest of the frame is then dropped.
        ssize_t k = ::send(fd, frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
        if (k <= 0) return;
        off += static_cast<size_t>(k);
    }
}

void FakeAconvert::Script(Action a) {
    std::lock_guard<std::mutex> l(mu_);
    script_.push_back(a);
}

void FakeAconvert::SetNextHandle(int64_t handle) {
    std::lock_guard<std::mutex> l(mu_);
    nextHandle_ = handle;
}

void FakeAconvert::SetCloseCode(int64_t handle, int64_t code) {
    std::lock_guard<std::mutex> l(mu_);
    closeCodes_[handle] = code;
}

void FakeAconvert::SetConvertCode(int64_t code) {
    std::lock_guard<std::mutex> l(mu_);
    convertCode_ = code;
}

void FakeAconvert::SetConvertEmpty(bool empty) {
    std::lock_guard<std::mutex> l(mu_);
    convertEmpty_ = empty;
}

void FakeAconvert::ReleaseLate() {
    std::vector<Bytes> held;
    int fd = -1;
    {
        // A request already recorded may still be on its way to the held
        // answers: a test that saw the request releases its answer too.
        std::unique_lock<std::mutex> l(mu_);
        // If nothing is held within five seconds, the call goes on and sends nothing.
        changed_.wait_for(l, std::chrono::seconds(5), [&] { return !held_.empty(); });
        held.swap(held_);
        // The answers go to the newest connection, not the one that asked: after a reconnect the
        // new link gets answers to the old link's requests.
        fd = newestFd_;
    }
    for (const Bytes& f : held) sendOn(fd, f);
}

std::vector<Request> FakeAconvert::Requests() const {
    std::lock_guard<std::mutex> l(mu_);
    return requests_;
}

// n counts all requests since the start, not new ones, so it returns at once if they are already
// there. False means the time ran out.
bool FakeAconvert::WaitRequests(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> l(mu_);
    return changed_.wait_for(l, timeout, [&] { return requests_.size() >= n; });
}

int FakeAconvert::Connections() const {
    std::lock_guard<std::mutex> l(mu_);
    return connections_;
}

// Counts every link ever accepted, closed ones included, so a reconnect is seen by waiting for 2.
bool FakeAconvert::WaitConnections(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> l(mu_);
    return changed_.wait_for(l, timeout, [&] { return connections_ >= n; });
}

}  // namespace fakeaconvert
