#include "oss/alioss/client.h"

#include "baselib/crypto/base64.h"
#include "baselib/crypto/digest.h"
#include "oss/alioss/files.h"
#include "oss/core/transfer.h"
#include "oss/alioss/replies.h"
#include "oss/alioss/sts.h"

namespace pellwin::oss::alioss {
namespace {

Error failure(const httpclient::Response& res) {
    return ServiceFailure(res.status, res.body, res.Header("x-oss-request-id"));
}

bool success(int status) { return status >= 200 && status < 300; }

}  // namespace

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

Result<httpclient::Response> Client::send(ObjectCall call, const httpclient::SinkChooser& chooser) const {
    auto b = bucket();
    if (!b) return b.error();
    call.bucket = b.value();
    return svc_->Send(call, chooser);
}

Status Client::Put(const std::string& key, Reader& body) const {
    if (!bucket_) return bucket().error();
    // The length goes first on the wire: spill the stream to learn it.
    auto spill = core::SpillBody(body);
    if (!spill) return spill.error();
    ObjectCall call;
    call.verb = "PUT";
    call.key = key;
    call.bodyReader = spill.value().reader.get();
    call.bodySize = spill.value().size;
    auto res = send(call);
    if (!res) return res.error();
    if (!success(res.value().status)) return failure(res.value());
    return Ok();
}

Status Client::PutFile(const std::string& key, const std::string& path) const {
    if (!bucket_) return bucket().error();
    uint64_t size = 0;
    auto file = OpenFileReader(path, &size);
    if (!file) return file.error();
    ObjectCall call;
    call.verb = "PUT";
    call.key = key;
    call.bodyReader = file.value().get();
    call.bodySize = size;
    auto res = send(call);
    if (!res) return res.error();
    if (!success(res.value().status)) return failure(res.value());
    return Ok();
}

Result<bool> Client::IsExist(const std::string& key) const {
    ObjectCall call;
    call.verb = "HEAD";
    call.key = key;
    auto res = send(call);
    if (!res) return res.error();
    if (res.value().status == 404) return false;
    if (!success(res.value().status)) return failure(res.value());
    return true;
}

core::ObjectFetch Client::fetch() const {
    core::ObjectFetch f;
    f.get = [this](const std::string& key, const httpclient::Headers& extra, const httpclient::SinkChooser& chooser) {
        ObjectCall call;
        call.key = key;
        call.headers = extra;
        return send(call, chooser);
    };
    f.failure = failure;
    return f;
}

Result<std::unique_ptr<Reader>> Client::Get(const std::string& key) const {
    if (!bucket_) return bucket().error();
    return core::FetchToSpill(fetch(), key);
}

Result<std::unique_ptr<Reader>> Client::GetRange(const std::string& key, int64_t first, int64_t last) const {
    if (!bucket_) return bucket().error();
    return core::FetchRangeToSpill(fetch(), key, first, last);
}

Status Client::GetToFile(const std::string& key, const std::string& path) const {
    if (!bucket_) return bucket().error();
    return core::FetchToFile(fetch(), key, path);
}

Status Client::GetToFileRange(const std::string& key, const std::string& path, int64_t first, int64_t last) const {
    if (!bucket_) return bucket().error();
    return core::FetchRangeToFile(fetch(), key, path, first, last);
}

Status Client::AppendRangeToFile(const std::string& key, const std::string& path, int64_t first, int64_t last) const {
    if (!bucket_) return bucket().error();
    return core::AppendRange(fetch(), key, path, first, last);
}

Status Client::Del(const std::string& key) const {
    ObjectCall call;
    call.verb = "DELETE";
    call.key = key;
    auto res = send(call);
    if (!res) return res.error();
    if (!success(res.value().status)) return failure(res.value());
    return Ok();
}

Result<std::vector<std::string>> Client::DelObjs(const std::vector<std::string>& keys) const {
    ObjectCall call;
    call.verb = "POST";
    call.query.emplace_back("delete", "");
    call.body = DeleteRequestXml(keys);
    call.contentType = "application/xml";
    call.contentMd5 = crypto::Base64Encode(crypto::MD5Raw(call.body));
    auto res = send(call);
    if (!res) return res.error();
    if (!success(res.value().status)) return failure(res.value());
    return ParseDeleteResult(res.value().body);
}

Result<core::ListObjectsResult> Client::List(const std::string& prefix, const std::string& marker,
                                             const std::string& delimiter, int64_t maxKeys) const {
    ObjectCall call;
    call.query = {{"delimiter", delimiter}, {"marker", marker}, {"max-keys", std::to_string(maxKeys)}, {"prefix", prefix}};
    auto res = send(call);
    if (!res) return res.error();
    if (!success(res.value().status)) return failure(res.value());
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
    auto res = send(call);
    if (!res) return res.error();
    if (!success(res.value().status)) return failure(res.value());
    return Ok();
}

Result<core::OssSTSCred> Client::GetOssCred(bool realEndpoint, const std::vector<std::string>& dirs) const {
    const core::STSConfig sc = core::StsConfigOf(oc_);
    auto sts = NewSTSClient(sc);
    if (!sts) return sts.error();
    auto cred = sts.value().GetCredential(dirs);
    if (!cred) return cred.error();
    return core::OssCredOf(cred.value(), oc_, realEndpoint);
}

}  // namespace pellwin::oss::alioss
