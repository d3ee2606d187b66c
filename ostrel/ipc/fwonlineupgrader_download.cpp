// The upgrader's transfers: the catalogue as one blocking transfer, images
// as parallel transfers over one multi handle.

#include <QCryptographicHash>
#include <QFile>
#include <QSet>

#include <unistd.h>

#include <memory>

#include "fwonlineupgrader.h"
#include "ostrel/transfer.h"
#include "tarvlog/logger.h"

namespace {

const char kTag[] = "(fwolupg)";

// The sha256 of the file, lower-case hex; empty when it cannot be read.
QString sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return QString();
    }
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

struct FwOnlineUpgrader::Transfer {
    SrvFwInfo info;
    QString tempPath;
    ostrel::transfer::Sink sink;
    CURL *easy = nullptr;
    bool added = false;

    ~Transfer()
    {
        if (easy) {
            curl_easy_cleanup(easy);
        }
        if (sink.fd >= 0) {
            ::close(sink.fd);
        }
    }
};

bool FwOnlineUpgrader::downloadSingleFile(const QString &url, const QString &savePath, long connectTimeoutS,
                                          long totalTimeoutS, qint64 maxBytes)
{
    if (url.isEmpty() || savePath.isEmpty() || connectTimeoutS <= 0 || totalTimeoutS <= 0) {
        LOG_CERROR("main").noquote() << kTag
                                     << QStringLiteral("url: %1, save: %2, connTimeout: %3, downloadTimeout: %4")
                                            .arg(url, savePath)
                                            .arg(connectTimeoutS)
                                            .arg(totalTimeoutS);
        return false;
    }
    QString error;
    ostrel::transfer::Sink sink;
    sink.abort = &abortFlag;
    sink.fd = FwCache::createExclusive(savePath, error);
    if (sink.fd < 0) {
        LOG_CERROR("main").noquote() << kTag << QStringLiteral("open file %1 fail: %2").arg(savePath, error);
        return false;
    }
    ostrel::transfer::Options options;
    options.connectTimeoutS = connectTimeoutS;
    options.totalTimeoutS = totalTimeoutS;
    options.lowSpeedTimeS = lowSpeedTimeS;
    options.caFile = caFile.toStdString();
    options.login = {host.toStdString(), user.toStdString(), password.toStdString()};
    options.maxBytes = maxBytes;
    long response = 0;
    std::string why;
    const bool ok = ostrel::transfer::download(url.toStdString(), options, sink, response, why);
    ::close(sink.fd);
    if (!ok) {
        LOG_CERROR("main").noquote() << kTag
                                     << QStringLiteral("curl easy perform failed: %1 retcode : %2")
                                            .arg(QString::fromStdString(why))
                                            .arg(response);
    }
    return ok;
}

bool FwOnlineUpgrader::downloadFirmwares(QStringList models, QVariant &results)
{
    QList<SrvFwInfo> entries;
    {
        QMutexLocker locker(&catalogueMutex);
        for (const QString &model : models) {
            const auto found = catalogue.constFind(model);
            if (found == catalogue.constEnd()) {
                LOG_CWARNING("main").noquote() << kTag << QStringLiteral("%1 not in latest ini").arg(model);
                continue;
            }
            entries.append(*found);
        }
    }
    FwDownloadResults hash;
    if (entries.isEmpty()) {
        LOG_CWARNING("main").noquote() << kTag << "query fw info table is empty!";
    } else if (!downloadServerFWsImpl(entries, hash)) {
        return false;
    }
    results = QVariant::fromValue(hash);
    return true;
}

bool FwOnlineUpgrader::downloadServerFWsImpl(const QList<SrvFwInfo> &entries, FwDownloadResults &results)
{
    // A stop that has begun keeps the abort set for runs that start late.
    abortFlag = stopping.load();
    QString error;
    if (!fwCache.ready(error)) {
        LOG_CERROR("main").noquote() << kTag << error;
        return false;
    }
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
    if (!multi) {
        return false;
    }
    ostrel::transfer::Options options;
    options.connectTimeoutS = 5;
    options.lowSpeedTimeS = lowSpeedTimeS;
    options.caFile = caFile.toStdString();
    options.login = {host.toStdString(), user.toStdString(), password.toStdString()};
    options.maxBytes = kImageMaxBytes;

    std::vector<std::unique_ptr<Transfer>> transfers;
    QSet<QString> tempPaths;
    for (const SrvFwInfo &info : entries) {
        auto transfer = std::make_unique<Transfer>();
        transfer->info = info;
        transfer->tempPath = fwCache.tempPath(info.model, info.version);
        if (tempPaths.contains(transfer->tempPath) || results.contains(info.model)) {
            // "a_b" at "c" and "a" at "b_c" share a temporary name; one file
            // for two images would put one under the other's name.
            LOG_CERROR("main").noquote() << kTag << QStringLiteral("%1: temporary file %2 already in use")
                                                        .arg(info.model, transfer->tempPath);
            results.insert(info.model, false);
            continue;
        }
        tempPaths.insert(transfer->tempPath);
        transfer->easy = curl_easy_init();
        if (!transfer->easy) {
            return false;
        }
        std::string why;
        if (!ostrel::transfer::setUp(transfer->easy, info.url.toStdString(), options, transfer->sink, why)) {
            LOG_CERROR("main").noquote() << kTag << QStringLiteral("%1: %2").arg(info.model, QString::fromStdString(why));
            results.insert(info.model, false);
            continue;
        }
        transfer->sink.fd = FwCache::createExclusive(transfer->tempPath, error);
        if (transfer->sink.fd < 0) {
            // A name we cannot own (a planted link among them) fails this
            // model only.
            LOG_CERROR("main").noquote() << kTag
                                         << QStringLiteral("error: could not open file %1 for writing: %2")
                                                .arg(transfer->tempPath, error);
            results.insert(info.model, false);
            continue;
        }
        transfer->sink.abort = &abortFlag;
        Transfer *record = transfer.get();
        transfer->sink.progress = [this, record](double total, double now) {
            emit sig_downloadFirmwareProgress(record->info.model, total, now);
        };
        const CURLMcode added = curl_multi_add_handle(multi.get(), transfer->easy);
        if (added != CURLM_OK) {
            LOG_CERROR("main").noquote() << kTag << "curl multi add handle err: " << curl_multi_strerror(added);
            continue;
        }
        transfer->added = true;
        transfers.push_back(std::move(transfer));
    }

    int running = 0;
    CURLMcode code = curl_multi_perform(multi.get(), &running);
    while (code == CURLM_OK && running > 0 && !abortFlag) {
        code = curl_multi_poll(multi.get(), nullptr, 0, pollMs, nullptr);
        if (code == CURLM_OK) {
            code = curl_multi_perform(multi.get(), &running);
        }
    }

    // The result of each transfer that ended; any other is unfinished.
    QHash<CURL *, CURLcode> done;
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) {
            done.insert(message->easy_handle, message->data.result);
        }
    }
    for (const auto &transfer : transfers) {
        long response = 0;
        std::string why;
        const CURLcode result = done.value(transfer->easy, CURLE_ABORTED_BY_CALLBACK);
        const bool ok = ostrel::transfer::succeeded(transfer->easy, result, response, why);
        results.insert(transfer->info.model, ok);
        if (ok) {
            LOG_CINFO("main").noquote() << kTag << QStringLiteral("%1 download success!").arg(transfer->info.model);
        } else {
            LOG_CERROR("main").noquote() << kTag
                                         << QStringLiteral("%1 download failed code:%2, retcode:%3!")
                                                .arg(transfer->info.model, QString::fromStdString(why))
                                                .arg(response);
        }
        curl_multi_remove_handle(multi.get(), transfer->easy);
        curl_easy_cleanup(transfer->easy);
        transfer->easy = nullptr;
        ::close(transfer->sink.fd);
        transfer->sink.fd = -1;
    }

    for (const auto &transfer : transfers) {
        const SrvFwInfo &info = transfer->info;
        if (!results.value(info.model)) {
            continue;
        }
        if (!info.sha256.isEmpty() && sha256Of(transfer->tempPath) != info.sha256) {
            LOG_CERROR("main").noquote() << kTag << QStringLiteral("%1 image does not match its sha256").arg(info.model);
            QFile::remove(transfer->tempPath);
            results.insert(info.model, false);
            continue;
        }
        LOG_CINFO("main").noquote() << kTag << QStringLiteral("move %1").arg(info.model);
        if (!fwCache.moveIntoPlace(transfer->tempPath, info.model, info.version, error)) {
            LOG_CERROR("main").noquote() << kTag << error;
        }
    }
    return true;
}
