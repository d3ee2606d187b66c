#include "iot/qorviotpb/base64.h"

#include "baselib/crypto/base64.h"

namespace pellwin::qorviotpb {

std::string Base64Encode(const Bytes& data) { return crypto::Base64Encode(AsView(data)); }

std::optional<Bytes> Base64Decode(std::string_view text) {
    auto raw = crypto::Base64Decode(text);
    if (!raw) return std::nullopt;
    return Bytes(raw->begin(), raw->end());
}

}  // namespace pellwin::qorviotpb
