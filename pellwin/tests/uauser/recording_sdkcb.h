// The session callbacks of a camera connection, recording what reaches them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "uauser/qorvsdkcb.h"

namespace pellwin::uauser::testing {

// Keeps what a camera session hands to its callbacks, for a test to look at afterwards. An audio
// or video packet and its "userid/did" go in under one lock, so entry i of both lists comes from
// the same call. Customer payloads and files are kept too; the other callbacks do nothing or give
// a fixed answer. The readers return copies taken under that lock, so callbacks may go on arriving
// while a test walks through them.
class RecordingSdkCB : public QorvSdkCB {
public:
    Status AudioVideoCB(const std::string& userid, const std::string& did, const CallAVPacket& pkt) override {
        std::lock_guard<std::mutex> l(mu_);
        users.push_back(userid + "/" + did);
        frames.push_back(pkt);
        return Ok();
    }
    std::string ConnQeiotCmdCB(const std::string&, const std::string&, const std::string&) override { return ""; }
    void CustomerCB(const std::string&, const std::string&, const Bytes& payload) override {
        std::lock_guard<std::mutex> l(mu_);
        customer.push_back(payload);
    }
    std::string CustomerCmdCB(const std::string&, const std::string&, const std::string&) override { return "{}"; }
    void FileCB(const std::string&, const std::string&, const CallFilePacket& pkt) override {
        std::lock_guard<std::mutex> l(mu_);
        files.push_back(pkt);
    }
    void FileRecvRateCB(const std::string&, const std::string&, uint64_t, int64_t) override {}
    void FirewareRateCB(const std::string&, const std::string&, int32_t, int32_t) override {}
    void QeiotCmdCB(const std::string&, const std::string&) override {}
    void StorageFormatRateCB(const std::string&, const std::string&, int32_t, int32_t) override {}

    size_t FrameCount() const {
        std::lock_guard<std::mutex> l(mu_);
        return frames.size();
    }
    std::vector<CallAVPacket> Frames() const {
        std::lock_guard<std::mutex> l(mu_);
        return frames;
    }
    // Users and Frames lock separately: a packet arriving between the two calls makes the later
    // list longer.
    std::vector<std::string> Users() const {
        std::lock_guard<std::mutex> l(mu_);
        return users;
    }

private:
    mutable std::mutex mu_;
    std::vector<CallAVPacket> frames;
    std::vector<std::string> users;
    std::vector<Bytes> customer;
    std::vector<CallFilePacket> files;
};

}  // namespace pellwin::uauser::testing
