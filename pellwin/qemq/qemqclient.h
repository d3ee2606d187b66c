// The session's client of the IoT gateway's message queue: one long-lived
// link to the broker that opens a broker session, keeps it alive with
// pings, subscribes to the user's notification topic and hands each pushed
// IoT command to the session's callbacks. A lost link comes back after 3 s;
// a broker that ends the session ends the client for good.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "uauser/config.h"

namespace pellwin::qemq {

class QEMQClient {
public:
    // Stopped (state 0) until Start.
    explicit QEMQClient(uauser::ConfigPtr conf);
    ~QEMQClient();
    QEMQClient(const QEMQClient&) = delete;
    QEMQClient& operator=(const QEMQClient&) = delete;

    // Set before Start. The transports tried in turn on each connect
    // ("udp", then "tcp" unless changed).
    void SetTransports(std::vector<std::string> transports);
    // The broker refused the session with this code.
    void SetErrorHandler(std::function<void(uint64_t code)> h);
    // The broker ended the session with this close code.
    void SetDisconnectHandler(std::function<void(int32_t closeCode)> h);

    // Connects in the background and returns at once.
    void Start();
    // Disconnects, closes and waits for every task of the client.
    void Stop();

    int State() const;
    // The address the broker last saw the client at (empty before a ping).
    std::string OutsideAddr() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
    std::thread runner_;
};

}  // namespace pellwin::qemq
