#include "micro/common/clouds/oss/alioss/aliclient/aliclient.h"

#include "oss/alioss/files.h"
#include "oss/alioss/replies.h"

namespace pellwin::micro::clouds::alioss::aliclient {

Status Client::Put(const std::string& bucket, const std::string& key, Reader& body) const {
    if (Status st = oss::alioss::CheckBucketName(bucket); !st) return st;
    // The length goes first on the wire: spill the stream to learn it.
    auto f = oss::alioss::SpillFile();
    if (!f) return f.error();
    oss::alioss::FileReader spill(f.value());
    auto size = oss::alioss::CopyToFile(body, f.value());
    if (!size) return size.error();
    std::rewind(f.value());
    oss::alioss::ObjectCall call;
    call.verb = "PUT";
    call.bucket = bucket;
    call.key = key;
    call.bodyReader = &spill;
    call.bodySize = size.value();
    auto res = svc_->Send(call);
    if (!res) return res.error();
    const auto& r = res.value();
    if (r.status < 200 || r.status >= 300) return oss::alioss::ServiceFailure(r.status, r.body, r.Header("x-oss-request-id"));
    return Ok();
}

}  // namespace pellwin::micro::clouds::alioss::aliclient
