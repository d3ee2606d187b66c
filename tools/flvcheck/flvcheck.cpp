// flvcheck: reads an FLV file or an HTTP(S) FLV stream, lists its tags and
// codec ids, checks it, and writes the video as Annex B and the AAC as ADTS.
//   flvcheck [--list] [--seconds N] [--bytes N] [--cacert FILE]
//            [--video OUT] [--audio OUT] FILE|URL
// Exit 0: the stream passes; 1: it has problems; 2: it could not be read.
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "flvcheck/flv_reader.h"

namespace {

// Handed to onData through CURLOPT_WRITEDATA, so it has to outlive the transfer; a limit of 0
// means no byte cap.
struct Fetch {
    flvcheck::Bytes data;
    size_t limit = 0;
};

// Appends the whole block before testing the limit, so the result can run past it: with a limit of
// 1000 and blocks of 600, the second block brings the data to 1200 and ends the transfer.
size_t onData(char* p, size_t size, size_t n, void* user) {
    auto* f = static_cast<Fetch*>(user);
    f->data.insert(f->data.end(), p, p + size * n);
    // Returning short ends the transfer: enough has come.
    if (f->limit && f->data.size() >= f->limit) return 0;
    return size * n;
}

// `out` receives whatever arrived even when the result is false, so callers go by the return value
// and not by whether `out` holds data.
bool fetch(const std::string& url, long seconds, size_t limit, const std::string& cacert, flvcheck::Bytes& out,
           std::string& error) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* c = curl_easy_init();
    if (!c) return error = "curl: no handle", false;
    Fetch f;
    f.limit = limit;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &f);
    // Turns HTTP errors of 400 and above into a curl error, so that an error page is not handed to
    // the FLV parser.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // This bounds the whole transfer, connecting included. With 0 a live stream runs until the
    // byte limit or the server ends it.
    if (seconds > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, seconds);
    if (!cacert.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, cacert.c_str());
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    // Read before the cleanup frees the handle; it stays 0 when no response came.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    out = std::move(f.data);
    // A live stream is ended by our limits; what came is what is checked.
    const bool limited = rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_WRITE_ERROR;
    // A timeout or short write counts as success only once a 200 was seen: timing out while
    // connecting leaves the status at 0 and fails.
    if (rc != CURLE_OK && !(limited && status == 200)) {
        error = std::string("fetch: ") + curl_easy_strerror(rc) + (status ? " (HTTP " + std::to_string(status) + ")" : "");
        return false;
    }
    return true;
}

bool writeFile(const std::string& path, const flvcheck::Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(f);
}

int usage() {
    std::cerr << "usage: flvcheck [--list] [--seconds N] [--bytes N] [--cacert FILE] [--video OUT] [--audio OUT] "
                 "FILE|URL\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool list = false;
    long seconds = 0;
    size_t bytes = 0;
    std::string cacert, videoOut, audioOut, source;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves `i` past it, so the loop does not read it as an
        // option. With nothing left it yields an empty string, which the numeric options turn into
        // 0, meaning no limit.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--list") list = true;
        else if (a == "--seconds") seconds = std::atol(value().c_str());
        else if (a == "--bytes") bytes = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--cacert") cacert = value();
        else if (a == "--video") videoOut = value();
        else if (a == "--audio") audioOut = value();
        else if (!a.empty() && a[0] != '-' && source.empty()) source = a;
        else return usage();
    }
    if (source.empty()) return usage();

    flvcheck::Bytes in;
    std::string error;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    if (source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0) {
        if (!fetch(source, seconds, bytes, cacert, in, error)) {
            std::cerr << error << "\n";
            return 2;
        }
    } else {
        std::ifstream f(source, std::ios::binary);
        if (!f) {
            std::cerr << "cannot open " << source << "\n";
            return 2;
        }
        in.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    flvcheck::Flv flv;
    if (!flvcheck::parseFlv(in, flv, error)) {
        std::cerr << error << "\n";
        return 2;
    }
    if (list) std::cout << flvcheck::listTags(flv);
    auto report = flvcheck::check(flv);
    std::cout << flvcheck::summary(report);

    // Extraction runs even when the check found problems, and a failure here exits with 2 instead
    // of 1.
    if (!videoOut.empty()) {
        std::vector<flvcheck::Bytes> units;
        if (!flvcheck::extractAnnexB(flv, units, error) || !writeFile(videoOut, flvcheck::join(units))) {
            // An empty error means the extraction went through and the write failed.
            std::cerr << "video: " << (error.empty() ? "cannot write " + videoOut : error) << "\n";
            return 2;
        }
    }
    if (!audioOut.empty()) {
        std::vector<flvcheck::Bytes> frames;
        if (!flvcheck::extractAdts(flv, frames, error) || !writeFile(audioOut, flvcheck::join(frames))) {
            std::cerr << "audio: " << (error.empty() ? "cannot write " + audioOut : error) << "\n";
            return 2;
        }
    }
    return report.problems.empty() ? 0 : 1;
}
