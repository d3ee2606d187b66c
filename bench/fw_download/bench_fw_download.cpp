// Parallel firmware downloads from the catalogue server test peer over FTP
// with TLS on 127.0.0.1: 1 (the baseline), 8 and 64 images of 8 MB in one
// run, in MB/s, with the peak memory (images go straight to disk, so it
// stays flat).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>

#include "fake_ftps_process.h"
#include "ipc/fwonlineupgrader.h"
#include "ostrel/settings.h"
#include "peak_memory.h"

namespace {

constexpr int kImageBytes = 8 * 1000 * 1000;
constexpr int kMaxImages = 64;
const char kUser[] = "bench";
const char kPassword[] = "bench-password-1";

struct Setup {
    QTemporaryDir work;
    std::unique_ptr<fake_ftps::FakeFtps> server;
    std::unique_ptr<FwOnlineUpgrader> upgrader;
    bool ok = false;
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One server and one catalogue of kMaxImages models that share one image.
Setup &setup()
{
    static Setup s;
    static bool done = false;
    if (done) {
        return s;
    }
    done = true;
    const QString root = s.work.filePath(QStringLiteral("root"));
    const QString folder = s.work.filePath(QStringLiteral("server"));
    QDir().mkpath(folder);
    QByteArray image(kImageBytes, '\0');
    for (int i = 0; i < image.size(); ++i) {
        image[i] = char((i * 131) ^ (i >> 9));
    }
    if (!writeFile(root + QStringLiteral("/img/image.bin"), image)) {
        return s;
    }
    fake_ftps::Options options;
    options.user = kUser;
    options.password = kPassword;
    options.root = root.toStdString();
    options.folder = folder.toStdString();
    s.server = std::make_unique<fake_ftps::FakeFtps>(options);
    std::string why;
    if (!s.server->start(&why)) {
        std::fprintf(stderr, "catalogue server: %s\n", why.c_str());
        return s;
    }
    QString catalogue;
    for (int i = 0; i < kMaxImages; ++i) {
        catalogue += QStringLiteral("[M%1]\nversion=V1\nurl=ftp://127.0.0.1:%2/img/image.bin\n").arg(i).arg(s.server->port());
    }
    const QString settings = s.work.filePath(QStringLiteral("settings.conf"));
    if (!writeFile(root + QStringLiteral("/ipc/version.ini"), catalogue.toUtf8()) ||
        !writeFile(settings, QByteArray("fw_catalogue_host = 127.0.0.1\nfw_catalogue_port = ") +
                                 QByteArray::number(s.server->port()) + "\nfw_catalogue_user = " + kUser +
                                 "\nfw_catalogue_password = " + kPassword + "\nfw_ca_file = " +
                                 QByteArray::fromStdString(s.server->caFile()) + "\n")) {
        return s;
    }
    QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner);
    qputenv("OSTREL_SETTINGS_FILE", settings.toUtf8());
    ostrel::settings::reloadGlobal();
    s.upgrader = std::make_unique<FwOnlineUpgrader>(s.work.filePath(QStringLiteral("cache")));
    s.ok = s.upgrader->getFirmwareInfoFromServer();
    return s;
}

void BM_ParallelDownload(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("no catalogue server");
        return;
    }
    const int images = int(state.range(0));
    QStringList models;
    for (int i = 0; i < images; ++i) {
        models << QStringLiteral("M%1").arg(i);
    }
    int failed = 0;
    for (auto _ : state) {
        QVariant results;
        s.upgrader->downloadFirmwares(models, results);
        state.PauseTiming();
        for (const QString &model : models) {
            failed += results.value<FwDownloadResults>().value(model) ? 0 : 1;
            s.upgrader->removeFirmware(model);
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * images * kImageBytes);
    state.counters["MB_per_s"] = benchmark::Counter(double(state.iterations()) * images * kImageBytes / 1e6,
                                                    benchmark::Counter::kIsRate);
    state.counters["failed"] = failed;
    reportPeakMemory(state);
}

BENCHMARK(BM_ParallelDownload)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
