#pragma once
// One file transfer over libcurl, set up the same way wherever the client
// downloads: "ftp" URLs with TLS required on the control and the data
// connection, or "https"; redirects followed only to "https"; peer
// certificate and host name verified (the system's CAs, plus a PEM file when
// given); the login sent only when the URL names its host; the transfer
// ended once an abort flag is set or more than a size limit arrives.
// Optionally redirects are followed only to the host of the first URL.
#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace ostrel::transfer {

struct Login {
    std::string host;  // the only host that gets it
    std::string user;
    std::string password;
};

struct Options {
    long connectTimeoutS = 5;
    long totalTimeoutS = 0;    // 0: none
    long lowSpeedTimeS = 5;    // slower than 1 byte/s for this long fails
    std::string caFile;        // trusted beside the system's CAs; empty: the system's only
    Login login;
    int64_t maxBytes = 0;      // 0: no limit
    // Redirects followed by download() itself, only to "https" on the same
    // host, at most maxRedirects of them; anything else fails the transfer
    // before a byte of the other place is fetched. Needs a seekable sink.
    bool sameHostRedirects = false;
    int maxRedirects = 5;
};

// What one transfer writes into and reports through; lives as long as the
// handle it was given to.
struct Sink {
    int fd = -1;
    int64_t written = 0;
    int64_t maxBytes = 0;
    const std::atomic<bool>* abort = nullptr;
    // Bytes expected and received; called only while the total is known.
    std::function<void(double total, double now)> progress;
    // A total known before the transfer (a signed size, say): progress then
    // reports it and the bytes written, whatever the server announces.
    int64_t expectedBytes = 0;
};

// The URL's scheme is ftp or https and it parses; `host` is set to its host.
bool supportedUrl(const std::string& url, std::string* host = nullptr);

// Sets every option of one transfer on a fresh easy handle. False with the
// reason when the URL is not supported or an option is refused.
bool setUp(CURL* easy, const std::string& url, const Options& options, Sink& sink, std::string& error);

// Success: the library reported no error and the server's code is 200, 206
// or 226. `response` gets the code, `error` the reason of a failure.
bool succeeded(CURL* easy, CURLcode result, long& response, std::string& error);

// One blocking transfer into sink.fd (following redirects as the options say).
bool download(const std::string& url, const Options& options, Sink& sink, long& response, std::string& error);

}  // namespace ostrel::transfer
