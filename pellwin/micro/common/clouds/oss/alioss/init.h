// The process-wide upload client, made once at start-up.
#pragma once

#include <memory>
#include <string>

#include "micro/common/clouds/oss/alioss/aliclient/aliclient.h"

namespace pellwin::micro::clouds::alioss {

Status Init(const std::string& endpoint, const std::string& accessId, const std::string& secret,
            const oss::alioss::ServiceOptions& options = {});
// Null before a successful Init.
std::shared_ptr<const aliclient::Client> Uploader();

}  // namespace pellwin::micro::clouds::alioss
