#include "iot/qorviotpb/localconnection.h"

#include "baselib/crypto/md5.h"
#include "iot/qorviotpb/iotpbjson.h"
#include "iot/qorviotpb/localpacket.h"
#include "qerpc/packets/cipher.h"

namespace pellwin::qorviotpb {

LocalConnection::LocalConnection(std::string publicKey, LocalConnectionOptions options)
    : publicKey_(std::move(publicKey)), options_(options) {}

Result<std::string> LocalConnection::getPrivateKey() const {
    if (did_.empty() || lslat_.empty()) return Error("没有设置设备信息, 请调用SetDevice方法");
    return crypto::MD5(did_ + lslat_);
}

void LocalConnection::SetDevice(const std::string& did, const std::string& lslat, const std::string& scode) {
    did_ = did;
    lslat_ = lslat;
    scode_ = scode;
    if (auto key = getPrivateKey()) privateKey_ = std::move(key.value());
}

Result<Bytes> LocalConnection::Encode(Iotpb& ipb) const {
    if (ipb.Cmds.empty()) return Error("ipbJson: 没有设置命令参数");
    int32_t cid = ipb.Cmds.front().Cid;
    bool isPublic = cid == kPublicKeyCid || cid == kPublicKeyWifiCid;
    LocalPacket p;
    p.KeySelector = isPublic ? kPublicKeySelector : kPrivateKeySelector;
    p.EncType = packets::kEncAES256CBC;
    p.IPB = &ipb;  // packing sets the caller's counts
    return p.Pack(isPublic ? publicKey_ : privateKey_);
}

Result<Iotpb> LocalConnection::Decode(const Bytes& packet) const {
    Iotpb out;
    LocalPacket p;
    p.IPB = &out;
    if (auto st = p.Unpack(packet, {publicKey_, privateKey_, options_.AcceptPlainPackets}); !st) return st.error();
    return out;
}

Result<Bytes> LocalConnection::EncodeJSON(std::string_view json) const {
    auto ipb = IotpbFromJson(json);
    if (!ipb) return ipb.error();
    return Encode(ipb.value());
}

Result<std::string> LocalConnection::DecodeJSON(const Bytes& packet) const {
    auto ipb = Decode(packet);
    if (!ipb) return ipb.error();
    return IotpbToJson(ipb.value());
}

}  // namespace pellwin::qorviotpb
