#include "oss/alioss/client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "baselib/crypto/base64.h"
#include "baselib/crypto/digest.h"
#include "oss/alioss/files.h"
#include "oss/alioss/replies.h"
#include "oss/alioss/sts.h"

namespace pellwin::oss::alioss {
namespace {

using httpclient::BodySink;
using httpclient::Response;

Error failure(const Response& res) { return ServiceFailure(res.status, res.body, res.Header("x-oss-request-id")); }

bool success(int status) { return status >= 200 && status < 300; }

// A range is first..last, both included.
Status rangeArgs(int64_t first, int64_t last) {
    if (first < 0 || last < first) return Error::Format("oss: bad range %d-%d", first, last);
    return Ok();
}

// A Reader over a spill file holding a downloaded body.
Result<std::unique_ptr<Reader>> spilled(FILE* f) {
    std::rewind(f);
    return std::unique_ptr<Reader>(new FileReader(f));
}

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
    auto f = SpillFile();
    if (!f) return f.error();
    FileReader spill(f.value());
    auto size = CopyToFile(body, f.value());
    if (!size) return size.error();
    std::rewind(f.value());
    ObjectCall call;
    call.verb = "PUT";
    call.key = key;
    call.bodyReader = &spill;
    call.bodySize = size.value();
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

Result<std::unique_ptr<Reader>> Client::Get(const std::string& key) const {
    if (!bucket_) return bucket().error();
    auto f = SpillFile();
    if (!f) return f.error();
    FILE* file = f.value();
    ObjectCall call;
    call.key = key;
    auto res = send(call, [file](const Response& head) -> BodySink {
        if (!success(head.status)) return {};
        return [file](const char* d, size_t n) -> Status {
            if (std::fwrite(d, 1, n, file) != n) return Error("oss: writing temporary file failed");
            return Ok();
        };
    });
    if (!res || !success(res.value().status)) {
        std::fclose(file);
        if (!res) return res.error();
        return failure(res.value());
    }
    return spilled(file);
}

Status Client::rangeTo(const std::string& key, int64_t first, int64_t last,
                       const std::function<Status(const char*, size_t)>& write) const {
    if (Status st = rangeArgs(first, last); !st) return st;
    ObjectCall call;
    call.key = key;
    call.headers.emplace_back("Range", Sprintf("bytes=%d-%d", first, last));
    std::optional<ContentRange> got;
    auto res = send(call, [&](const Response& head) -> BodySink {
        if (head.status != 206) return {};
        got = ParseContentRange(head.Header("content-range"));
        if (!got || !RangeAnswers(*got, first, last)) return {};
        return write;
    });
    if (!res) return res.error();
    const Response& r = res.value();
    if (r.status == 200) return Error::Format("oss: range %d-%d answered with the whole object", first, last);
    if (r.status != 206) return failure(r);
    if (!got || !RangeAnswers(*got, first, last))
        return Error::Format("oss: range %d-%d answered with Content-Range \"%s\"", first, last,
                             r.Header("content-range").substr(0, 80));
    if (r.bodyBytes != static_cast<uint64_t>(got->last - got->first + 1))
        return Error::Format("oss: range body of %d bytes, %d announced", r.bodyBytes, got->last - got->first + 1);
    return Ok();
}

Result<std::unique_ptr<Reader>> Client::GetRange(const std::string& key, int64_t first, int64_t last) const {
    if (!bucket_) return bucket().error();
    auto f = SpillFile();
    if (!f) return f.error();
    FILE* file = f.value();
    Status st = rangeTo(key, first, last, [file](const char* d, size_t n) -> Status {
        if (std::fwrite(d, 1, n, file) != n) return Error("oss: writing temporary file failed");
        return Ok();
    });
    if (!st) {
        std::fclose(file);
        return st.error();
    }
    return spilled(file);
}

Status Client::GetToFile(const std::string& key, const std::string& path) const {
    if (!bucket_) return bucket().error();
    auto rep = Replacement::Begin(path);
    if (!rep) return rep.error();
    Replacement& out = *rep.value();
    ObjectCall call;
    call.key = key;
    auto res = send(call, [&out](const Response& head) -> BodySink {
        if (!success(head.status)) return {};
        return [&out](const char* d, size_t n) { return out.Write(d, n); };
    });
    if (!res) return res.error();
    if (!success(res.value().status)) return failure(res.value());
    const std::string announced = res.value().Header("content-length");
    if (!announced.empty() && announced != std::to_string(res.value().bodyBytes))
        return Error("oss: object body cut short");
    return out.Commit();
}

Status Client::GetToFileRange(const std::string& key, const std::string& path, int64_t first, int64_t last) const {
    if (!bucket_) return bucket().error();
    auto rep = Replacement::Begin(path);
    if (!rep) return rep.error();
    Replacement& out = *rep.value();
    if (Status st = rangeTo(key, first, last, [&out](const char* d, size_t n) { return out.Write(d, n); }); !st) return st;
    return out.Commit();
}

Status Client::AppendRangeToFile(const std::string& key, const std::string& path, int64_t first, int64_t last) const {
    if (!bucket_) return bucket().error();
    if (Status st = rangeArgs(first, last); !st) return st;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Error::Format("oss: open %s: %s", path, std::strerror(errno));
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return Error::Format("oss: stat %s: %s", path, std::strerror(errno));
    }
    const off_t size = st.st_size;
    if (size != first) {
        ::close(fd);
        return Error::Format("oss: %s holds %d bytes, the range starts at %d", path, static_cast<int64_t>(size), first);
    }
    if (::lseek(fd, size, SEEK_SET) != size) {
        ::close(fd);
        return Error::Format("oss: seek %s: %s", path, std::strerror(errno));
    }
    Status result = rangeTo(key, first, last, [fd](const char* d, size_t n) { return WriteAllFd(fd, d, n); });
    if (!result && ::ftruncate(fd, size) != 0)
        result = Error::Format("%s; truncating %s back failed: %s", result.error().text(), path, std::strerror(errno));
    ::close(fd);
    return result;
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
    core::STSConfig sc;
    sc.OssType = oc_.OssType;
    sc.AccessID = oc_.AccessID;
    sc.AccessKey = oc_.AccessKey;
    sc.RegionId = oc_.RegionId;
    sc.Bucket = oc_.Bucket;
    sc.Duration = 3600;
    sc.RoleArn = oc_.ArnRW;
    auto sts = NewSTSClient(sc);
    if (!sts) return sts.error();
    auto cred = sts.value().GetCredential(dirs);
    if (!cred) return cred.error();
    core::OssSTSCred out;
    static_cast<core::STSCredential&>(out) = cred.value();
    out.OssType = oc_.OssType;
    out.Endpoint = realEndpoint ? oc_.GetRealEndpoint() : oc_.Endpoint;
    out.Bucket = oc_.Bucket;
    return out;
}

}  // namespace pellwin::oss::alioss
