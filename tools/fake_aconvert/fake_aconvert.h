// A stand-in for the outside audio-conversion service: a unix socket in a
// fresh temporary folder that speaks the data-point frame exchange (type 4,
// one compact IoT command each way) with its own small codec, so the
// agent's codec is checked against an independent one.
//
// Commands: 30501 opens a channel and answers its handle (1, 2, 3, ... unless
// scripted), 30502 closes one and answers a code (0 unless scripted per
// handle), 30503 converts and answers a code (0 unless scripted) and the
// "converted" audio: the input reversed, each byte XOR the handle's low
// byte (see Transform), so a test can tell which channel carried it.
//
// Each request can be scripted to get no answer, a late one (held until
// ReleaseLate), two, one under an unknown number, one without a command or
// without an integer, a bad marker or checksum, or a dropped link. Every
// request is recorded. The fake stops by itself after its lifetime.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakeaconvert {

using Bytes = std::vector<uint8_t>;

struct Request {
    Bytes frame;  // the whole frame as received
    int connection = 0;  // 1 for the first accepted connection
    uint64_t seq = 0;
    int32_t cid = 0;
    std::vector<int64_t> ints;
    Bytes bytes;
};

enum class Action {
    Answer,
    Silent,
    Late,
    Twice,
    UnknownNumber,
    NoCommand,
    NoInteger,
    BadMarker,
    BadChecksum,
    DropLink,
};

class FakeAconvert {
public:
    explicit FakeAconvert(std::chrono::seconds lifetime = std::chrono::seconds(300));
    // Listens on the given path (in a folder of the caller's) instead.
    FakeAconvert(std::string path, std::chrono::seconds lifetime);
    ~FakeAconvert();
    FakeAconvert(const FakeAconvert&) = delete;
    FakeAconvert& operator=(const FakeAconvert&) = delete;

    const std::string& Path() const { return path_; }

    // Actions for the next requests, in order; afterwards requests are answered.
    void Script(Action a);
    void SetNextHandle(int64_t handle);
    void SetCloseCode(int64_t handle, int64_t code);
    void SetConvertCode(int64_t code);
    // Code 0 answers to 30503 carry no bytes.
    void SetConvertEmpty(bool empty);
    // Sends the answers held by Action::Late on the newest connection.
    void ReleaseLate();

    std::vector<Request> Requests() const;
    bool WaitRequests(size_t n, std::chrono::milliseconds timeout) const;
    int Connections() const;
    bool WaitConnections(int n, std::chrono::milliseconds timeout) const;

    static Bytes Transform(int64_t handle, const Bytes& audio);
    // One answer frame, as the fake writes it.
    static Bytes AnswerFrame(uint64_t seq, int32_t cid, const std::vector<int64_t>& ints, const Bytes& bytes);

    void Stop();

private:
    void listenOn(const std::string& path);
    void acceptLoop();
    void serve(int fd, int connection);
    void answer(int fd, const Request& req);
    void sendOn(int fd, const Bytes& frame);

    std::string dir_;
    std::string path_;
    int listenFd_ = -1;
    std::chrono::steady_clock::time_point endOfLife_;
    std::atomic<bool> stop_{false};

    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    std::deque<Action> script_;
    int64_t nextHandle_ = 1;
    std::map<int64_t, int64_t> closeCodes_;
    int64_t convertCode_ = 0;
    bool convertEmpty_ = false;
    std::vector<Bytes> held_;
    std::vector<Request> requests_;
    int connections_ = 0;
    int newestFd_ = -1;
    std::vector<int> openFds_;
    std::mutex writeMu_;

    std::thread acceptor_;
    std::vector<std::thread> servers_;
};

}  // namespace fakeaconvert
