#include "oss/core/registry.h"

#include <map>
#include <mutex>

namespace pellwin::oss::core {
namespace {

struct Registry {
    std::mutex mu;
    std::map<OssType, CreateClientFunc> funcs;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

bool RegisterCreateClientFunc(OssType t, CreateClientFunc fn) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    r.funcs[t] = std::move(fn);
    return true;
}

CreateClientFunc GetCreateClientFunc(OssType t) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    auto it = r.funcs.find(t);
    return it == r.funcs.end() ? CreateClientFunc() : it->second;
}

}  // namespace pellwin::oss::core
