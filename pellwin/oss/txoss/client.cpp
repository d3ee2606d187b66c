#include "oss/txoss/client.h"

#include "baselib/crypto/base64.h"
#include "baselib/crypto/digest.h"
#include "oss/core/replies.h"
#include "oss/txoss/sts.h"

namespace pellwin::oss::txoss {
namespace {

bool success(int status) { return status >= 200 && status < 300; }

Status expectSuccess(const Result<httpclient::Response>& res) {
    if (!res) return res.error();
    if (!success(res.value().status)) return Failure(res.value());
    return Ok();
}

}  // namespace

Error Failure(const httpclient::Response& res) {
    return core::ServiceFailure(res.status, res.body, res.Header("x-cos-request-id"));
}

Result<httpclient::Response> Client::send(const ObjectCall& call, const httpclient::SinkChooser& chooser) const {
    return svc_->Send(call, chooser);
}

core::ObjectFetch Client::fetch() const {
    core::ObjectFetch f;
    f.get = [this](const std::string& key, const httpclient::Headers& extra, const httpclient::SinkChooser& chooser) {
        ObjectCall call;
        call.key = key;
        call.headers = extra;
        return send(call, chooser);
    };
    f.failure = Failure;
    return f;
}

Status Client::Put(const std::string& key, Reader& body) const {
    auto spill = core::SpillBody(body);
    if (!spill) return spill.error();
    ObjectCall call;
    call.verb = "PUT";
    call.key = key;
    call.bodyReader = spill.value().reader.get();
    call.bodySize = spill.value().size;
    return expectSuccess(send(call));
}

Status Client::PutFile(const std::string& key, const std::string& path) const {
    uint64_t size = 0;
    auto file = core::OpenFileReader(path, &size);
    if (!file) return file.error();
    ObjectCall call;
    call.verb = "PUT";
    call.key = key;
    call.bodyReader = file.value().get();
    call.bodySize = size;
    return expectSuccess(send(call));
}

Result<bool> Client::IsExist(const std::string& key) const {
    ObjectCall call;
    call.verb = "HEAD";
    call.key = key;
    auto res = send(call);
    if (!res) return res.error();
    if (res.value().status == 404) return false;
    if (!success(res.value().status)) return Failure(res.value());
    return true;
}

Result<std::unique_ptr<Reader>> Client::Get(const std::string& key) const { return core::FetchToSpill(fetch(), key); }

Result<std::unique_ptr<Reader>> Client::GetRange(const std::string& key, int64_t first, int64_t last) const {
    return core::FetchRangeToSpill(fetch(), key, first, last);
}

Status Client::GetToFile(const std::string& key, const std::string& path) const {
    return core::FetchToFile(fetch(), key, path);
}

Status Client::GetToFileRange(const std::string& key, const std::string& path, int64_t first, int64_t last) const {
    return core::FetchRangeToFile(fetch(), key, path, first, last);
}

Status Client::AppendRangeToFile(const std::string& key, const std::string& path, int64_t first, int64_t last) const {
    return core::AppendRange(fetch(), key, path, first, last);
}

Status Client::Del(const std::string& key) const {
    ObjectCall call;
    call.verb = "DELETE";
    call.key = key;
    return expectSuccess(send(call));
}

Result<std::vector<std::string>> Client::DelObjs(const std::vector<std::string>& keys) const {
    ObjectCall call;
    call.verb = "POST";
    call.query.emplace_back("delete", "");
    call.body = core::DeleteRequestXml(keys);
    call.headers = {{"Content-Type", "application/xml"},
                    {"Content-MD5", crypto::Base64Encode(crypto::MD5Raw(call.body))}};
    auto res = send(call);
    if (Status st = expectSuccess(res); !st) return st.error();
    return core::ParseDeleteResult(res.value().body);
}

Result<core::ListObjectsResult> Client::List(const std::string& prefix, const std::string& marker,
                                             const std::string& delimiter, int64_t maxKeys) const {
    ObjectCall call;
    call.query = {{"delimiter", delimiter}, {"marker", marker}, {"max-keys", std::to_string(maxKeys)}, {"prefix", prefix}};
    auto res = send(call);
    if (Status st = expectSuccess(res); !st) return st.error();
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
    return expectSuccess(send(call));
}

Result<core::OssSTSCred> Client::GetOssCred(bool realEndpoint, const std::vector<std::string>& dirs) const {
    const core::STSConfig sc = core::StsConfigOf(oc_);
    auto sts = NewSTSClient(&sc);
    if (!sts) return sts.error();
    auto cred = sts.value().GetCredential(dirs);
    if (!cred) return cred.error();
    return core::OssCredOf(cred.value(), oc_, realEndpoint);
}

}  // namespace pellwin::oss::txoss
