// A callback address on the fakes' shared HTTP server: every request is
// kept, and each is answered with the status and body set beforehand.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "fake_http/http_server.h"

namespace pellwin::testsupport {

class RecordingServer {
public:
    struct Seen {
        std::string method, target, body;
        fake_http::Headers headers;
    };

    RecordingServer() {
        fake_http::Server::Options o;
        o.answer = [this](int, const fake_http::Request& req) {
            std::lock_guard<std::mutex> l(mu_);
            seen_.push_back({std::string(req.method_string()), std::string(req.target()), req.body(),
                             fake_http::headersOf(req)});
            cv_.notify_all();
            fake_http::Answer a;
            a.status = status_;
            a.body = body_;
            return a;
        };
        started_ = server_.start(o);
    }
    ~RecordingServer() { server_.stop(); }

    bool Started() const { return started_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
    void AnswerWith(int status, const std::string& body) {
        std::lock_guard<std::mutex> l(mu_);
        status_ = status;
        body_ = body;
    }
    std::vector<Seen> Requests() {
        std::lock_guard<std::mutex> l(mu_);
        return seen_;
    }
    bool WaitRequests(size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> l(mu_);
        return cv_.wait_for(l, timeout, [&] { return seen_.size() >= n; });
    }

private:
    fake_http::Server server_;
    bool started_ = false;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Seen> seen_;
    int status_ = 200;
    std::string body_ = "ok";
};

}  // namespace pellwin::testsupport
