#include "common/global/sessioninfo.h"

namespace pellwin::global {

std::string SessionInfo::LastRecvdid() const {
    std::lock_guard<std::mutex> l(mu_);
    return lastRecvdid_;
}

void SessionInfo::SetLastRecvdid(const std::string& did) {
    std::lock_guard<std::mutex> l(mu_);
    lastRecvdid_ = did;
}

RecvmsgQueuePtr SessionInfo::RecvmsgChan() const {
    std::lock_guard<std::mutex> l(mu_);
    return recvmsgChan_;
}

void SessionInfo::SetRecvmsgChan(RecvmsgQueuePtr q) {
    std::lock_guard<std::mutex> l(mu_);
    recvmsgChan_ = std::move(q);
}

MqClientPtr SessionInfo::Mqcli() const {
    std::lock_guard<std::mutex> l(mu_);
    return mqcli_;
}

void SessionInfo::SetMqcli(MqClientPtr c) {
    std::lock_guard<std::mutex> l(mu_);
    mqcli_ = std::move(c);
}

MqClientPtr SessionInfo::TakeMqcli() {
    std::lock_guard<std::mutex> l(mu_);
    return std::move(mqcli_);
}

int64_t SessionInfo::LastPingSec() const {
    std::lock_guard<std::mutex> l(mu_);
    return lastPingSec_;
}

void SessionInfo::SetLastPingSec(int64_t sec) {
    std::lock_guard<std::mutex> l(mu_);
    lastPingSec_ = sec;
}

std::shared_ptr<uauser::UserQorvpp> SessionInfo::Qorvpp() const {
    std::lock_guard<std::mutex> l(mu_);
    return qorvpp_;
}

void SessionInfo::SetQorvpp(std::shared_ptr<uauser::UserQorvpp> q) {
    std::lock_guard<std::mutex> l(mu_);
    qorvpp_ = std::move(q);
}

}  // namespace pellwin::global
