// The queue client's own registry: the eight broker commands, each with the
// controller that handles what the broker sends unasked.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "qemq/qemqd/QEMQPublish.pb.h"
#include "qerpc/service.h"

namespace pellwin::qemq {

// Where the controllers hand what concerns the client. Called on the
// link's reader; each must return quickly.
struct BrokerEvents {
    std::function<void(QEMQPublish::Req req)> publish;  // after the answer went out
    std::function<void(int32_t closeCode)> disconnect;  // the broker ended the session
    std::function<void(const std::string& addr)> outsideAddr;
};

qerpc::ServicePtr NewBrokerService(std::shared_ptr<const BrokerEvents> events);

}  // namespace pellwin::qemq
