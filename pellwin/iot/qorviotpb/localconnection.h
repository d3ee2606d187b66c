// LocalConnection: the IoT command exchange of one client session with a
// device over a local link (the Bluetooth Wi-Fi set-up). Commands 100 and
// 10008 travel under the shared public key, every other one under the
// device's private key.
#pragma once

#include <string>
#include <string_view>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"
#include "iot/qorviotpb/iotpb.h"

namespace pellwin::qorviotpb {

struct LocalConnectionOptions {
    // Accept plain (type 0) packets in Decode. Off by default: a plain answer
    // could be forged by anyone in range and carries the device's LAN token.
    bool AcceptPlainPackets = false;
};

class LocalConnection {
public:
    // publicKey: the shared 32-character key from the agent configuration.
    explicit LocalConnection(std::string publicKey, LocalConnectionOptions options = {});

    // Stores the device and derives its private key (hex MD5 of did + lslat);
    // without both the private key stays as it was.
    void SetDevice(const std::string& did, const std::string& lslat, const std::string& scode);

    // One local packet; the record's counts are set as packing sets them.
    Result<Bytes> Encode(Iotpb& ipb) const;
    Result<Iotpb> Decode(const Bytes& packet) const;
    // The JSON form of an Iotpb in, and out.
    Result<Bytes> EncodeJSON(std::string_view json) const;
    Result<std::string> DecodeJSON(const Bytes& packet) const;

    const std::string& Did() const { return did_; }
    const std::string& Lslat() const { return lslat_; }
    const std::string& Scode() const { return scode_; }

private:
    Result<std::string> getPrivateKey() const;

    std::string publicKey_;
    std::string privateKey_;
    std::string did_;
    std::string lslat_;
    std::string scode_;
    LocalConnectionOptions options_;
};

// Command ids whose packets use the public key.
constexpr int32_t kPublicKeyCid = 100;
constexpr int32_t kPublicKeyWifiCid = 10008;

}  // namespace pellwin::qorviotpb
