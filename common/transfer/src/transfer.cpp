#include "ostrel/transfer.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <memory>

namespace ostrel::transfer {

namespace {

size_t writeToSink(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (sink->maxBytes > 0 && sink->written + int64_t(bytes) > sink->maxBytes) return 0;  // ends the transfer
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::write(sink->fd, data + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += size_t(n);
    }
    sink->written += int64_t(bytes);
    return bytes;
}

int progressOfSink(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->abort && sink->abort->load()) return 1;
    if (!sink->progress) return 0;
    if (sink->expectedBytes > 0) sink->progress(double(sink->expectedBytes), double(sink->written));
    else if (dltotal > 0) sink->progress(double(dltotal), double(dlnow));
    return 0;
}

struct UrlParts {
    std::string scheme;
    std::string host;
};

bool parseUrl(const std::string& url, UrlParts& parts) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    char* host = nullptr;
    const bool ok = curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                    curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
    if (ok) {
        parts.scheme = scheme;
        parts.host = host;
    }
    curl_free(scheme);
    curl_free(host);
    return ok;
}

}  // namespace

bool supportedUrl(const std::string& url, std::string* host) {
    UrlParts parts;
    if (!parseUrl(url, parts) || (parts.scheme != "ftp" && parts.scheme != "https")) return false;
    if (host) *host = parts.host;
    return true;
}

bool setUp(CURL* easy, const std::string& url, const Options& options, Sink& sink, std::string& error) {
    std::string host;
    if (!supportedUrl(url, &host)) {
        error = url + " unsupported url";
        return false;
    }
    sink.maxBytes = options.maxBytes;
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp,https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options.sameHostRedirects ? 0L : 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeToSink) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progressOfSink) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &sink) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutS) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_TIMEOUT, options.totalTimeoutS) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.lowSpeedTimeS) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_USE_SSL, long(CURLUSESSL_ALL)) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_FTP_USE_EPSV, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    if (ok && !options.caFile.empty()) {
        // With OpenSSL both are searched: the system folder and our file.
        ok = curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str()) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_CAPATH, "/etc/ssl/certs") == CURLE_OK;
    }
    if (ok && !options.login.host.empty() && host == options.login.host && url.rfind("ftp:", 0) == 0) {
        ok = curl_easy_setopt(easy, CURLOPT_USERNAME, options.login.user.c_str()) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_PASSWORD, options.login.password.c_str()) == CURLE_OK;
    }
    if (!ok) error = "transfer option refused";
    return ok;
}

bool succeeded(CURL* easy, CURLcode result, long& response, std::string& error) {
    response = 0;
    const CURLcode info = curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response);
    if (result != CURLE_OK) {
        error = curl_easy_strerror(result);
        return false;
    }
    if (info != CURLE_OK) {
        error = curl_easy_strerror(info);
        return false;
    }
    if (response != 200 && response != 206 && response != 226) {
        error = "server code " + std::to_string(response);
        return false;
    }
    return true;
}

namespace {

std::string lowerCase(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isRedirect(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

// The body of a redirect answer went into the sink; the next hop starts over.
bool rewind(Sink& sink, std::string& error) {
    if (::lseek(sink.fd, 0, SEEK_SET) != 0 || ::ftruncate(sink.fd, 0) != 0) {
        error = "cannot rewind the download";
        return false;
    }
    sink.written = 0;
    return true;
}

}  // namespace

bool download(const std::string& url, const Options& options, Sink& sink, long& response, std::string& error) {
    response = 0;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) {
        error = "no transfer handle";
        return false;
    }
    UrlParts first;
    if (!parseUrl(url, first)) {
        error = url + " unsupported url";
        return false;
    }
    std::string next = url;
    for (int hop = 0;; ++hop) {
        if (!setUp(easy.get(), next, options, sink, error)) return false;
        const CURLcode result = curl_easy_perform(easy.get());
        long code = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
        if (!options.sameHostRedirects || result != CURLE_OK || !isRedirect(code))
            return succeeded(easy.get(), result, response, error);
        response = code;
        char* location = nullptr;
        UrlParts target;
        if (curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location ||
            !parseUrl(location, target)) {
            error = "redirect without a usable location";
            return false;
        }
        if (target.scheme != "https" || lowerCase(target.host) != lowerCase(first.host)) {
            error = "redirect to " + target.scheme + "://" + target.host + " refused";
            return false;
        }
        if (hop >= options.maxRedirects) {
            error = "too many redirects";
            return false;
        }
        next = location;
        if (!rewind(sink, error)) return false;
    }
}

}  // namespace ostrel::transfer
