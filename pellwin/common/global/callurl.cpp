#include "common/global/conf.h"
#include "common/global/ravlink_av.h"
#include "httpclient/httpclient.h"
#include "logs/qelog.h"

namespace pellwin::global {
namespace {

// An answer is kept up to this many bytes; the rest is read and dropped.
constexpr size_t kAnswerLimit = 16u << 20;

}  // namespace

std::string callURL(const std::string& body, const std::string& url) {
    httpclient::Options opts;
    opts.timeouts.connect = std::chrono::seconds(15);
    opts.timeouts.readWrite = std::chrono::seconds(15);
    opts.timeouts.header = std::chrono::seconds(15);
    opts.caFile = PrivateConf.CaFile;
    httpclient::Client client(opts);
    httpclient::Request req;
    req.method = "POST";
    req.url = url;
    req.body = body;
    req.headers = {{"Content-Type", "application/json"},
                   {"User-Agent", "QORVIOTCallback"},
                   {"Contentencoding", "UTF-8"}};
    std::string kept;
    auto keep = [&kept](const httpclient::Response&) -> httpclient::BodySink {
        return [&kept](const char* data, size_t n) -> Status {
            if (kept.size() < kAnswerLimit) kept.append(data, std::min(n, kAnswerLimit - kept.size()));
            return Ok();
        };
    };
    auto resp = client.Do(req, keep, kAnswerLimit);
    auto log = logs::DefaultLog();
    if (!resp.ok()) {
        log->Errorf("postURL, body: [%s], url: [%s], resp: [%s], err: %s.", body, url, kept, resp.error());
        return "";
    }
    log->Debugf("postURL, url: [%s].", url);
    return kept;
}

}  // namespace pellwin::global
