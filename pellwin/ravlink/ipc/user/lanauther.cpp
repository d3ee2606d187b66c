// LanAuther: a camera on the LAN proves it knows the salt the connection
// core holds for its user and gets a fresh session key, which goes to the
// connection attempt waiting for that user.
#include <openssl/rand.h>

#include "baselib/common/format.h"
#include "ravlink/ipc/user/acting.h"
#include "ravlink/ipc/user/answer.h"
#include "ravlink/ipc/user/quiet.h"
#include "uauser/lanauth.h"

namespace pellwin::ipcuser {
namespace {

constexpr uint64_t kEmptyField = 104;
constexpr uint64_t kNoCredentials = 103;
constexpr uint64_t kWrongProof = 51;

Result<std::string> newSessionKey() {
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1) return Error("RAND_bytes failed");
    return HexEncode(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

class LanAuther : public QuietController<LanAuth::Req, LanAuth::Resp> {
public:
    LanAuther() : QuietController("LanAuth") {}
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, LanAuth::Req& req) override {
        const std::string& user = req.user();
        const std::string& pwd = req.pwd();
        if (user.empty() || pwd.empty() || user.size() > kLanAuthFieldMax || pwd.size() > kLanAuthFieldMax)
            return WriteRefusal(conn, pkt, kEmptyField);
        auto salt = uauser::LanCredentialTable().Salt(user);
        if (!salt) return WriteRefusal(conn, pkt, kNoCredentials);
        if (!uauser::LanProofMatches(user, *salt, pwd)) return WriteRefusal(conn, pkt, kWrongProof);
        auto key = newSessionKey();
        if (!key.ok()) return WriteRefusal(conn, pkt, 1);
        LanAuth::Resp resp;
        resp.set_session_key(key.value());
        auto st = WriteAnswer(conn, pkt, &resp);
        if (!st) return st;
        uauser::LanAttempts().Deliver(user, uauser::LanHandover{conn, key.value()});
        return Ok();
    }
};

}  // namespace

qerpc::RpcerPtr<LanAuth::Req, LanAuth::Resp> NewLanAuther() { return std::make_shared<LanAuther>(); }

}  // namespace pellwin::ipcuser
