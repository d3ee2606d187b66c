#ifndef PRESK_TOOLOTA_FETCH_H
#define PRESK_TOOLOTA_FETCH_H

// The update client's transfers over the shared transfer core: https only,
// redirects only to the same host, certificates checked (the system's CAs and
// the configured file), ended by the abort flag from the progress function.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

namespace presk {

struct FetchOptions {
    QString caFile;
    const std::atomic<bool> *abort = nullptr;
    long connectTimeoutS = 5;
    long totalTimeoutS = 0;
};

// At most maxBytes of the answer into `out`; false with the reason.
bool fetchSmall(const QString &url, int maxBytes, const FetchOptions &options, QByteArray &out, QString &error);

// At most `size` bytes into the open file `fd`; progress(total = size, now)
// while bytes arrive. `written` gets the byte count.
bool fetchToFile(const QString &url, int fd, qint64 size, const FetchOptions &options,
                 const std::function<void(double, double)> &progress, qint64 &written, QString &error);

}  // namespace presk

#endif  // PRESK_TOOLOTA_FETCH_H
