#include "oss/alioss/client.h"

#include "baselib/crypto/base64.h"
#include "baselib/crypto/digest.h"
#include "oss/alioss/replies.h"
#include "oss/alioss/sts.h"

namespace pellwin::oss::alioss {

Status Client::Bucket(const std::string& name) {
    bucket_.reset();
    if (Status st = CheckBucketName(name); !st) return st;
    bucket_ = name;
    return Ok();
}

Result<std::string> Client::bucket() const {
    if (!bucket_) return Error("oss: no valid bucket selected");
    return *bucket_;
}

Status Client::ready() const {
    if (!bucket_) return bucket().error();
    return Ok();
}

Result<httpclient::Response> Client::send(ObjectCall call, const httpclient::SinkChooser& chooser) const {
    auto b = bucket();
    if (!b) return b.error();
    call.bucket = b.value();
    return svc_->Send(call, chooser);
}

Result<std::vector<std::string>> Client::DelObjs(const std::vector<std::string>& keys) const {
    ObjectCall call;
    call.verb = "POST";
    call.query.emplace_back("delete", "");
    call.body = DeleteRequestXml(keys);
    call.contentType = "application/xml";
    call.contentMd5 = crypto::Base64Encode(crypto::MD5Raw(call.body));
    auto res = send(call);
    if (Status st = ExpectSuccess(res); !st) return st.error();
    return ParseDeleteResult(res.value().body);
}

Result<core::ListObjectsResult> Client::List(const std::string& prefix, const std::string& marker,
                                             const std::string& delimiter, int64_t maxKeys) const {
    ObjectCall call;
    call.query = {{"delimiter", delimiter}, {"marker", marker}, {"max-keys", std::to_string(maxKeys)}, {"prefix", prefix}};
    auto res = send(call);
    if (Status st = ExpectSuccess(res); !st) return st.error();
    return ParseListBucketResult(res.value().body);
}

Result<std::string> Client::SignURL(const std::string& key, int64_t expireSeconds) const {
    auto b = bucket();
    if (!b) return b.error();
    return svc_->SignedUrl("GET", b.value(), key, expireSeconds);
}

Result<std::string> Client::SignURLPut(const std::string& key, int64_t expireSeconds) const {
    auto b = bucket();
    if (!b) return b.error();
    return svc_->SignedUrl("PUT", b.value(), key, expireSeconds);
}

Status Client::Copy(const std::string& srcKey, const std::string& dstKey) const {
    auto b = bucket();
    if (!b) return b.error();
    ObjectCall call;
    call.verb = "PUT";
    call.key = dstKey;
    call.headers.emplace_back("x-oss-copy-source", "/" + b.value() + "/" + osssign::EncodePath(srcKey));
    return ExpectSuccess(send(call));
}

Result<core::OssSTSCred> Client::GetOssCred(bool realEndpoint, const std::vector<std::string>& dirs) const {
    return CredentialOf(oc_, realEndpoint, dirs, [](const core::STSConfig& sc) { return NewSTSClient(sc); });
}

}  // namespace pellwin::oss::alioss
