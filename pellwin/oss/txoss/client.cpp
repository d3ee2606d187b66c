#include "oss/txoss/client.h"

#include "baselib/crypto/base64.h"
#include "baselib/crypto/digest.h"
#include "oss/core/replies.h"
#include "oss/txoss/sts.h"

namespace pellwin::oss::txoss {

Result<httpclient::Response> Client::send(const ObjectCall& call, const httpclient::SinkChooser& chooser) const {
    return svc_->Send(call, chooser);
}

Result<std::vector<std::string>> Client::DelObjs(const std::vector<std::string>& keys) const {
    ObjectCall call;
    call.verb = "POST";
    call.query.emplace_back("delete", "");
    call.body = core::DeleteRequestXml(keys);
    call.headers = {{"Content-Type", "application/xml"},
                    {"Content-MD5", crypto::Base64Encode(crypto::MD5Raw(call.body))}};
    auto res = send(call);
    if (Status st = ExpectSuccess(res); !st) return st.error();
    return core::ParseDeleteResult(res.value().body);
}

Result<core::ListObjectsResult> Client::List(const std::string& prefix, const std::string& marker,
                                             const std::string& delimiter, int64_t maxKeys) const {
    ObjectCall call;
    call.query = {{"delimiter", delimiter}, {"marker", marker}, {"max-keys", std::to_string(maxKeys)}, {"prefix", prefix}};
    auto res = send(call);
    if (Status st = ExpectSuccess(res); !st) return st.error();
    return core::ParseListBucketResult(res.value().body);
}

Result<std::string> Client::SignURL(const std::string& key, int64_t expireSeconds) const {
    if (expireSeconds <= 0) return Error::Format("cos: expiry of %d seconds", expireSeconds);
    return svc_->SignedUrl(key, expireSeconds);
}

Status Client::Copy(const std::string& srcKey, const std::string& dstKey) const {
    ObjectCall call;
    call.verb = "PUT";
    call.key = dstKey;
    call.headers.emplace_back("x-cos-copy-source", svc_->host() + "/" + osssign::EncodePath(srcKey));
    return ExpectSuccess(send(call));
}

Result<core::OssSTSCred> Client::GetOssCred(bool realEndpoint, const std::vector<std::string>& dirs) const {
    return CredentialOf(oc_, realEndpoint, dirs, [](const core::STSConfig& sc) { return NewSTSClient(&sc); });
}

}  // namespace pellwin::oss::txoss
