#include "lossy_relay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace udp_lossy_relay {
namespace {

int boundSocket(uint16_t port, uint16_t& got) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int big = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    got = ntohs(a.sin_port);
    return fd;
}

}  // namespace

LossyRelay::LossyRelay(Config cfg) : cfg_(cfg), rng_(cfg.seed), loss_(cfg.loss) {}

LossyRelay::~LossyRelay() { Stop(); }

bool LossyRelay::Start(std::string& error) {
    front_ = boundSocket(cfg_.port, frontPort_);
    back_ = boundSocket(0, backPort_);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (front_ < 0 || back_ < 0 || wakeFd_ < 0) {
        error = "cannot open the relay's sockets on 127.0.0.1";
        return false;
    }
    thread_ = std::thread([this] { loop(); });
    return true;
}

void LossyRelay::Stop() {
    if (stop_.exchange(true)) return;
    if (wakeFd_ >= 0) {
        uint64_t v = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &v, sizeof v);
    }
    if (thread_.joinable()) thread_.join();
    for (int* fd : {&front_, &back_, &wakeFd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void LossyRelay::SetLoss(double share) {
    std::lock_guard<std::mutex> l(mu_);
    loss_ = share;
}

LossyRelay::Stats LossyRelay::GetStats() const {
    std::lock_guard<std::mutex> l(mu_);
    return stats_;
}

void LossyRelay::send(const uint8_t* data, size_t n, bool toTarget) {
    if (toTarget) {
        sockaddr_in t{};
        t.sin_family = AF_INET;
        t.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        t.sin_port = htons(cfg_.target);
        ::sendto(back_, data, n, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&t), sizeof t);
    } else if (haveClient_) {
        ::sendto(front_, data, n, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&client_), sizeof client_);
    }
    ++stats_.forwarded;
}

void LossyRelay::pass(const uint8_t* data, size_t n, bool toTarget) {
    std::lock_guard<std::mutex> l(mu_);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    if (share(rng_) < loss_) {
        ++stats_.dropped;
        return;
    }
    Held& h = held_[toTarget ? 1 : 0];
    if (!h.present && share(rng_) < cfg_.reorder) {
        h.data.assign(data, data + n);
        h.present = true;
        ++stats_.reordered;
        return;
    }
    send(data, n, toTarget);
    if (h.present) {
        send(h.data.data(), h.data.size(), toTarget);
        h.present = false;
    }
}

void LossyRelay::loop() {
    auto until = std::chrono::steady_clock::now() + cfg_.lifetime;
    uint8_t buf[65536];
    while (!stop_.load() && std::chrono::steady_clock::now() < until) {
        pollfd fds[3] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 3, 200) <= 0) continue;
        if (fds[2].revents) break;
        if (fds[0].revents) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            long n = ::recvfrom(front_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
            if (n >= 0) {
                {
                    std::lock_guard<std::mutex> l(mu_);
                    client_ = from;
                    haveClient_ = true;
                }
                pass(buf, static_cast<size_t>(n), true);
            }
        }
        if (fds[1].revents) {
            long n = ::recv(back_, buf, sizeof buf, MSG_DONTWAIT);
            if (n >= 0) pass(buf, static_cast<size_t>(n), false);
        }
    }
}

}  // namespace udp_lossy_relay
