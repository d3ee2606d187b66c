#pragma once
// A fake of both providers' object-storage services and their
// temporary-credential services for tests, on 127.0.0.1 over http or https:
// one in-memory store, buckets addressed by Host "<bucket>.<endpoint host>"
// (provider A) or "<bucket>.<cos endpoint host>" (provider B), every request
// checked (host, time, signature, token, Content-MD5) and recorded, and
// one-shot faults (error statuses, stalls, cut bodies, wrong ranges).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_http/http_records.h"
#include "fake_http/http_server.h"

namespace fake_object_storage {

struct Options {
    std::string endpointHost = "oss.test";
    // Provider B's face: bucket hosts below it are signed its way.
    std::string cosEndpointHost = "cos.ap-x.tcos.test";
    std::string accessId;
    std::string secret;
    std::string token;  // when set, every request must carry it
    std::shared_ptr<fake_http::asio::ssl::context> tls;  // https when set
    int64_t maxSkewSeconds = 900;
    // The temporary-credential services (provider A's role query, provider
    // B's federation action), on a listener of their own.
    std::string stsAccessId;
    std::string stsSecret;
};

enum class Fault {
    Status,              // answers `status` with `code` and `message`
    StallBeforeHeaders,  // reads the request and never answers
    StallMidBody,        // sends the header and half the body, then nothing
    CutBody,             // sends the header and half the body, then closes
    WholeForRange,       // answers a range request with 200 and the whole object
    WrongRange,          // answers a range with a Content-Range one byte off
    Pass,                // answers as without a fault, so a later fault hits a later request
};

struct FaultScript {
    Fault fault = Fault::Status;
    int status = 403;
    std::string code = "AccessDenied";
    std::string message = "scripted refusal";
};

// What the role service answers.
struct StsAnswer {
    int status = 200;
    std::string accessId = "STS.tmpid";
    std::string secret = "tmpsecret";
    std::string token = "tmptoken";
    std::string expiration = "2030-01-01T00:00:00Z";
    int64_t expiredTime = 1893456000;  // provider B: the same time in Unix seconds
    std::optional<std::string> raw;  // the whole body instead
};

struct StsRecord {
    // Provider A: the decoded query; provider B: its x-tc-* headers.
    std::map<std::string, std::string> params;
    fake_http::Headers headers;  // provider B
    std::string body;            // provider B
    bool signatureOk = false;
    int status = 0;
};

class FakeObjectStorage {
public:
    FakeObjectStorage();
    ~FakeObjectStorage();

    bool start(Options options);
    void stop();
    int port() const { return objects_.port(); }
    int stsPort() const { return sts_.port(); }

    void putObject(const std::string& bucket, const std::string& key, const std::string& data);
    std::optional<std::string> object(const std::string& bucket, const std::string& key) const;
    std::vector<std::string> keys(const std::string& bucket) const;

    void failNext(FaultScript f);
    void setStsAnswer(StsAnswer a);

    std::vector<fake_http::HttpRecord> records() const;
    std::vector<StsRecord> stsRecords() const;
    // Waits until at least n object requests were answered (or stalled).
    bool waitForRequests(size_t n, int timeoutMs) const;

private:
    fake_http::Answer answerObject(const fake_http::Request& req);
    fake_http::Answer answerSts(const fake_http::Request& req);
    fake_http::Answer answerFederation(const fake_http::Request& req);
    void record(fake_http::HttpRecord rec);

    Options options_;
    fake_http::Server objects_;
    fake_http::Server sts_;
    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    uint64_t generation_ = 0;
    std::map<std::string, std::map<std::string, std::string>> store_;
    std::deque<FaultScript> faults_;
    StsAnswer stsAnswer_;
    std::vector<fake_http::HttpRecord> records_;
    std::vector<StsRecord> stsRecords_;
    int nextRequestId_ = 1;
};

}  // namespace fake_object_storage
