/*
 * Wraps the shared transfer core in two blocking calls that differ in where the body goes:
 * fetchSmall collects a short answer in memory, fetchToFile writes into a descriptor of the
 * caller. Both check the URL first, cap the body through transferOptions and turn a failure into a
 * text with the response code.
 */
#include "toolota_fetch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "ostrel/transfer.h"

namespace presk {

namespace {

// The cap is the caller's limit in fetchSmall and the signed package size in fetchToFile, so a
// server cannot send more than was signed for.
ostrel::transfer::Options transferOptions(const FetchOptions &options, int64_t maxBytes)
{
    ostrel::transfer::Options o;
    o.connectTimeoutS = options.connectTimeoutS;
    o.totalTimeoutS = options.totalTimeoutS;
    o.caFile = options.caFile.toStdString();
    o.maxBytes = maxBytes;
    o.sameHostRedirects = true;
    return o;
}

bool httpsUrl(const QString &url, QString &error)
{
    if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
        !ostrel::transfer::supportedUrl(url.toStdString())) {
        error = QStringLiteral("not an https url");
        return false;
    }
    return true;
}

QString reasonOf(const std::string &why, long response)
{
    return QStringLiteral("%1 (code %2)").arg(QString::fromStdString(why)).arg(response);
}

}  // namespace

bool fetchSmall(const QString &url, int maxBytes, const FetchOptions &options, QByteArray &out, QString &error)
{
    if (!httpsUrl(url, error)) {
        return false;
    }
    // A seekable file in memory: redirects start the body over.
    const int fd = ::memfd_create("presk-fetch", MFD_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("no memory file");
        return false;
    }
    ostrel::transfer::Sink sink;
    sink.fd = fd;
    sink.abort = options.abort;
    long response = 0;
    std::string why;
    bool ok = ostrel::transfer::download(url.toStdString(), transferOptions(options, maxBytes), sink, response, why);
    if (!ok) {
        error = reasonOf(why, response);
    } else {
        // The cap is an int, so the count fits. pread reads from offset 0 whatever position the
        // writes left behind.
        out.resize(int(sink.written));
        ok = ::pread(fd, out.data(), size_t(out.size()), 0) == ssize_t(out.size());
        if (!ok) {
            error = QStringLiteral("cannot read the answer back");
        }
    }
    ::close(fd);
    return ok;
}

// Blocks until the transfer ends and leaves `fd` open; closing it is the caller's part.
bool fetchToFile(const QString &url, int fd, qint64 size, const FetchOptions &options,
                 const std::function<void(double, double)> &progress, qint64 &written, QString &error)
{
    written = 0;
    if (!httpsUrl(url, error)) {
        return false;
    }
    ostrel::transfer::Sink sink;
    sink.fd = fd;
    sink.abort = options.abort;
    sink.expectedBytes = size;
    sink.progress = progress;
    long response = 0;
    std::string why;
    const bool ok = ostrel::transfer::download(url.toStdString(), transferOptions(options, size), sink, response, why);
    // Set on failure too, so the caller sees how far the transfer got.
    written = sink.written;
    if (!ok) {
        error = reasonOf(why, response);
    }
    return ok;
}

}  // namespace presk
