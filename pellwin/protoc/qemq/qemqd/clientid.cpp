#include "protoc/qemq/qemqd/clientid.h"

#include "baselib/crypto/md5.h"

namespace pellwin::qemqd {

std::string ClientID(const std::string& account, const std::string& hardware) {
    if (hardware == kNoHardware || hardware == account) return account;
    return crypto::MD5(account + "-" + hardware);
}

}  // namespace pellwin::qemqd
