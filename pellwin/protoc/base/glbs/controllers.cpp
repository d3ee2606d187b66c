#include "protoc/base/glbs/controllers.h"

#include "base/glbs/GetConnServersByDevice.qerpc.h"
#include "base/glbs/GetConnServersByUser.qerpc.h"
#include "base/glbs/GetServersByDevice.qerpc.h"
#include "base/glbs/GetServersByUser.qerpc.h"
#include "baselib/common/clock.h"
#include "logs/qelog.h"

namespace pellwin::glbs {
namespace {

template <typename Req, typename Resp>
class DirectoryCtl : public qerpc::Rpcer<Req, Resp> {
public:
    explicit DirectoryCtl(const char* name) : name_(name) {}

    void DestructHandle(const qerpc::RPCConnPtr&, packets::CmdPacket& pkt, int64_t start) override {
        if (pkt.RPCType != packets::kRPCAnswer || pkt.Code == 0) return;
        logs::DefaultLog()->Warnf("%s, code: %d, used: %dms", name_, pkt.Code, common::GetTimeMs() - start);
    }
    Status ReqHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, Req&) override { return Ok(); }
    Status RespHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, Resp&) override { return Ok(); }

private:
    const char* name_;
};

template <typename Req, typename Resp, typename Register>
void add(qerpc::Service& s, const char* name, Register reg) {
    reg(s, std::make_shared<DirectoryCtl<Req, Resp>>(name));
}

}  // namespace

void RegisterDirectoryControllers(qerpc::Service& s) {
    add<GetServersByDevice::Req, GetServersByDevice::Resp>(s, GetServersByDevice::kCmdName,
                                                           &GetServersByDevice::RegisterService);
    add<GetServersByUser::Req, GetServersByUser::Resp>(s, GetServersByUser::kCmdName,
                                                       &GetServersByUser::RegisterService);
    add<GetConnServersByDevice::Req, GetConnServersByDevice::Resp>(s, GetConnServersByDevice::kCmdName,
                                                                   &GetConnServersByDevice::RegisterService);
    add<GetConnServersByUser::Req, GetConnServersByUser::Resp>(s, GetConnServersByUser::kCmdName,
                                                               &GetConnServersByUser::RegisterService);
}

}  // namespace pellwin::glbs
