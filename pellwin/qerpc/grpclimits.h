// The largest message the agent's gRPC face sends or takes: what one qerpc
// frame body may carry, so that a call does not pass on one transport and
// fail on the other. The server builder and every channel take it.
#pragma once

#include <grpcpp/grpcpp.h>

#include <memory>
#include <string>

#include "qerpc/packets/fixheader.h"

namespace pellwin::qerpc {

constexpr int kGrpcMessageLimit = static_cast<int>(packets::kBodyLimit);

inline void SetMessageLimits(grpc::ServerBuilder& b) {
    b.SetMaxReceiveMessageSize(kGrpcMessageLimit);
    b.SetMaxSendMessageSize(kGrpcMessageLimit);
}

inline grpc::ChannelArguments MessageLimitArgs() {
    grpc::ChannelArguments args;
    args.SetMaxReceiveMessageSize(kGrpcMessageLimit);
    args.SetMaxSendMessageSize(kGrpcMessageLimit);
    return args;
}

// A channel to `target` with the limits.
inline std::shared_ptr<grpc::Channel> NewLimitedChannel(const std::string& target,
                                                        const std::shared_ptr<grpc::ChannelCredentials>& creds) {
    return grpc::CreateCustomChannel(target, creds, MessageLimitArgs());
}

}  // namespace pellwin::qerpc
