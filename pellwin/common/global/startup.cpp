#include "common/global/startup.h"

#include <memory>
#include <mutex>

#include "common/global/global.h"
#include "common/global/ravlink_av.h"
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

qerpc::Service& APIRegistry() {
    static qerpc::Service registry;
    return registry;
}

qerpc::Service& SecondRegistry() {
    static qerpc::Service registry;
    return registry;
}

uauser::LocalDevs& FactoryLocalDevs() {
    static uauser::LocalDevs devs;
    return devs;
}

void Init(uauser::QorvSdkCBPtr userAgent) {
    SetUserAgentCB(std::move(userAgent));
    auto dids = lowutil::GetStringArrayByEnv("skipaudio");
    std::lock_guard<std::mutex> l(skipMu);
    skipAudio = std::move(dids);
}

void InitPackage() {
    (void)APIRegistry();
    (void)SecondRegistry();
    SetSharedHandleClose(std::make_shared<HandleClose>());
    Init(std::make_shared<UserAgentCallbacks>());
}

}  // namespace pellwin::global
