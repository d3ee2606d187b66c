#include "common/global/startup.h"

#include <memory>
#include <mutex>

#include "common/global/global.h"
#include "lowutil/env.h"

namespace pellwin::global {
namespace {

std::mutex skipMu;
std::vector<std::string> skipAudio;  // guarded by skipMu

}  // namespace

std::vector<std::string> SkipAudioDids() {
    std::lock_guard<std::mutex> l(skipMu);
    return skipAudio;
}

void Init(uauser::QorvSdkCBPtr userAgent) {
    SetUserAgentCB(std::move(userAgent));
    auto dids = lowutil::GetStringArrayByEnv("skipaudio");
    std::lock_guard<std::mutex> l(skipMu);
    skipAudio = std::move(dids);
}

}  // namespace pellwin::global
