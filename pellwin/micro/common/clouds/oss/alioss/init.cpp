#include "micro/common/clouds/oss/alioss/init.h"

#include <mutex>

namespace pellwin::micro::clouds::alioss {
namespace {

std::mutex& uploaderMutex() {
    static std::mutex mu;
    return mu;
}

std::shared_ptr<const aliclient::Client>& uploader() {
    static std::shared_ptr<const aliclient::Client> c;
    return c;
}

}  // namespace

Status Init(const std::string& endpoint, const std::string& accessId, const std::string& secret,
            const oss::alioss::ServiceOptions& options) {
    auto svc = oss::alioss::Service::New(endpoint, accessId, secret, options);
    if (!svc) return svc.error();
    auto client = std::make_shared<const aliclient::Client>(endpoint, svc.value());
    std::lock_guard<std::mutex> lock(uploaderMutex());
    uploader() = std::move(client);
    return Ok();
}

std::shared_ptr<const aliclient::Client> Uploader() {
    std::lock_guard<std::mutex> lock(uploaderMutex());
    return uploader();
}

}  // namespace pellwin::micro::clouds::alioss
