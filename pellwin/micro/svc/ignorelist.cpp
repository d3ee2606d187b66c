#include "lowutil/env.h"
#include "micro/svc/config.h"

namespace pellwin::svc {

std::vector<std::string> GetEnvIgnoremc() { return lowutil::IgnoreMcs(); }

const std::vector<std::string>& IgnoreList() {
    static const std::vector<std::string> list = GetEnvIgnoremc();
    return list;
}

}  // namespace pellwin::svc
