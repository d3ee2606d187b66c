// The camera connection's packet handlers on outside bytes: a stream frame
// read as the connection reads it (media without automatic decryption),
// then decrypted, recorded and its detection description read.
#include <cstddef>
#include <cstdint>

#include "baselib/common/io.h"
#include "qerpc/packets/readers.h"
#include "uauser/packethandlers.h"

namespace {

class Counting : public pellwin::uauser::QorvSdkCB {
public:
    pellwin::Status AudioVideoCB(const std::string&, const std::string&, const pellwin::uauser::CallAVPacket& p) override {
        total += p.Payload.size() + p.ExtJSON.size();
        return pellwin::Ok();
    }
    std::string ConnQeiotCmdCB(const std::string&, const std::string&, const std::string&) override { return ""; }
    void CustomerCB(const std::string&, const std::string&, const pellwin::Bytes& b) override { total += b.size(); }
    std::string CustomerCmdCB(const std::string&, const std::string&, const std::string&) override { return ""; }
    void FileCB(const std::string&, const std::string&, const pellwin::uauser::CallFilePacket& p) override {
        total += p.Payload.size();
    }
    void FileRecvRateCB(const std::string&, const std::string&, uint64_t, int64_t) override {}
    void FirewareRateCB(const std::string&, const std::string&, int32_t, int32_t) override {}
    void QeiotCmdCB(const std::string&, const std::string&) override {}
    void StorageFormatRateCB(const std::string&, const std::string&, int32_t, int32_t) override {}
    size_t total = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin;
    static auto cb = std::make_shared<Counting>();
    const uauser::PacketSource from{"fuzz-user", "fuzz-did", "fuzz"};
    Bytes bytes(data, data + size);
    BytesReader r(bytes);
    auto parsed = packets::ReadTCPPacket(r);
    if (!parsed.ok() || !parsed.hasValue()) return 0;
    auto& p = parsed.value();
    if (auto* av = packets::PacketAs<packets::AVPacket>(p)) uauser::HandleAVPacket(cb, *av, from);
    else if (auto* fp = packets::PacketAs<packets::FilePacket>(p)) uauser::HandleFilePacket(cb, *fp, from);
    else if (auto* cp = packets::PacketAs<packets::CustomerPacket>(p)) uauser::HandleCustomerPacket(cb, *cp, from);
    // A description on its own, the deepest of the three.
    (void)uauser::AIDescJson(bytes);
    return 0;
}
