// The object operations both providers' clients carry out the same way over
// their own signed requests: uploads, existence, downloads, deletion, the
// mapping of a refused exchange to an error, the temporary credentials and
// the package's default client. The provider's client P derives from
// Provider<P> and gives (a friend of Provider<P> when private):
//   using Call = ...;  // its request record (verb, key, headers, bodyReader, bodySize)
//   static constexpr const char* kRequestIdHeader = ...;  // names the exchange in errors
//   Result<httpclient::Response> send(const Call& call, const httpclient::SinkChooser& chooser) const;
//   Status ready() const;  // what must hold before an upload or download
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "oss/core/config.h"
#include "oss/core/forwarding.h"
#include "oss/core/replies.h"
#include "oss/core/transfer.h"

namespace pellwin::oss::core {

template <class P>
class Provider {
public:
    // The error of a refused exchange: status, code, message and request id.
    static Error Failure(const httpclient::Response& res) {
        return ServiceFailure(res.status, res.body, res.Header(P::kRequestIdHeader));
    }

    Status Put(const std::string& key, Reader& body) const {
        if (Status st = self().ready(); !st) return st;
        // The length goes first on the wire: spill the stream to learn it.
        auto spill = SpillBody(body);
        if (!spill) return spill.error();
        return upload(key, *spill.value().reader, spill.value().size);
    }
    Status PutFile(const std::string& key, const std::string& path) const {
        if (Status st = self().ready(); !st) return st;
        uint64_t size = 0;
        auto file = OpenFileReader(path, &size);
        if (!file) return file.error();
        return upload(key, *file.value(), size);
    }
    Result<bool> IsExist(const std::string& key) const {
        typename P::Call call;
        call.verb = "HEAD";
        call.key = key;
        auto res = self().send(call, {});
        if (!res) return res.error();
        if (res.value().status == 404) return false;
        if (!Success(res.value().status)) return Failure(res.value());
        return true;
    }
    Status Del(const std::string& key) const {
        typename P::Call call;
        call.verb = "DELETE";
        call.key = key;
        return ExpectSuccess(self().send(call, {}));
    }

    Result<std::unique_ptr<Reader>> Get(const std::string& key) const {
        if (Status st = self().ready(); !st) return st.error();
        return FetchToSpill(fetch(), key);
    }
    Result<std::unique_ptr<Reader>> GetRange(const std::string& key, int64_t first, int64_t last) const {
        if (Status st = self().ready(); !st) return st.error();
        return FetchRangeToSpill(fetch(), key, first, last);
    }
    Status GetToFile(const std::string& key, const std::string& path) const {
        if (Status st = self().ready(); !st) return st;
        return FetchToFile(fetch(), key, path);
    }
    Status GetToFileRange(const std::string& key, const std::string& path, int64_t first, int64_t last) const {
        if (Status st = self().ready(); !st) return st;
        return FetchRangeToFile(fetch(), key, path, first, last);
    }
    Status AppendRangeToFile(const std::string& key, const std::string& path, int64_t first, int64_t last) const {
        if (Status st = self().ready(); !st) return st;
        return AppendRange(fetch(), key, path, first, last);
    }

protected:
    static bool Success(int status) { return status >= 200 && status < 300; }
    static Status ExpectSuccess(const Result<httpclient::Response>& res) {
        if (!res) return res.error();
        if (!Success(res.value().status)) return Failure(res.value());
        return Ok();
    }

    // Temporary credentials for the configuration through the provider's
    // token service, made by makeSts from the STS configuration.
    template <class MakeSts>
    static Result<OssSTSCred> CredentialOf(const Config& oc, bool realEndpoint, const std::vector<std::string>& dirs,
                                           MakeSts makeSts) {
        const STSConfig sc = StsConfigOf(oc);
        auto sts = makeSts(sc);
        if (!sts) return sts.error();
        auto cred = sts.value().GetCredential(dirs);
        if (!cred) return cred.error();
        return OssCredOf(cred.value(), oc, realEndpoint);
    }

private:
    const P& self() const { return static_cast<const P&>(*this); }

    Status upload(const std::string& key, Reader& body, uint64_t size) const {
        typename P::Call call;
        call.verb = "PUT";
        call.key = key;
        call.bodyReader = &body;
        call.bodySize = size;
        return ExpectSuccess(self().send(call, {}));
    }

    ObjectFetch fetch() const {
        ObjectFetch f;
        f.get = [this](const std::string& key, const httpclient::Headers& extra,
                       const httpclient::SinkChooser& chooser) {
            typename P::Call call;
            call.key = key;
            call.headers = extra;
            return self().send(call, chooser);
        };
        f.failure = Failure;
        return f;
    }
};

// A provider package's default client: the first one its constructor made
// without error. W is the package's neutral wrapper of its client.
template <class W>
class PackageDefault {
public:
    template <class C>
    static Result<OssClientPtr> Offer(Result<std::shared_ptr<C>> made) {
        if (!made) return made.error();
        OssClientPtr out = std::make_shared<W>(made.value());
        slot().Offer(out);
        return out;
    }
    static OssClientPtr Get() { return slot().Get(); }

private:
    static DefaultClientSlot& slot() {
        static DefaultClientSlot s;
        return s;
    }
};

}  // namespace pellwin::oss::core
