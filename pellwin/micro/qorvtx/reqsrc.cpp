#include "micro/qorvtx/reqsrc.h"

#include "micro/qorvtx/peeraddr.h"

namespace pellwin::qorvtx {

std::string ReqSrcName(ReqSrc s) {
    switch (s) {
    case ReqSrc::Public: return "public";
    case ReqSrc::Http: return "http";
    case ReqSrc::Qerpc: return "qerpc";
    case ReqSrc::Grpc: return "grpc";
    case ReqSrc::Mq: return "mq";
    }
    return "unknown";
}

std::string PeerHost(const std::string& addr) {
    auto split = SplitPeerAddr(addr);
    return split.hasValue() ? split.value().host : addr;
}

}  // namespace pellwin::qorvtx
