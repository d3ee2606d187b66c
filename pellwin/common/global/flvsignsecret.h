// The per-install secret of the MJPEG link signature: 32 random bytes in a
// file beside the configuration, made at first start and readable by this
// user alone.
#pragma once

#include <string>

#include "baselib/common/result.h"

namespace pellwin::global {

constexpr size_t kFlvSignSecretLen = 32;

// The secret file of the configuration at `confPath`: same folder.
std::string FlvSignSecretPath(const std::string& confPath);

// Reads the secret at `path`, or makes it when there is none. Refuses a link,
// a file that is not regular, one owned by another user or open to group or
// others, and one that does not hold exactly 32 bytes.
Result<std::string> LoadFlvSignSecretFile(const std::string& path);

// Hands the signer its secret: `override` (flv_sign_key) when set, else the
// file beside `confPath`. A refusal is logged with the file's name.
Status InitFlvSignSecret(const std::string& confPath, const std::string& override);

}  // namespace pellwin::global
