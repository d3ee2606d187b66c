// The live grid panel with 64 scripted 360p H.264 streams, offscreen: the
// GUI thread's longest stall per layout change and per page change (p50,
// p99), beside the same layout changes on a bare VideoBox of 64 live widgets
// playing the same streams in the same run, and the duration of one
// connection-check pass over the 64 cells. A stall is the longest gap
// between the ticks of a 1 ms timer around the change, so the deferred
// stream pass counts as well as the change itself.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/appdata.h"
#include "bench_figures.h"
#include "core_live/livevideowidget.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "db/userdbv2.h"
#include "fake_media/media_source.h"
#include "ipc/ipchelper.h"
#include "meltra.h"
#include "peak_memory.h"
#include "scripted_device/scripteddevice.h"
#include "support/devicehandles.h"
#include "ui/frmpreview/frmvideopanel.h"
#include "videobox.h"

namespace {

using meltra_bench::Clock;
using meltra_bench::percentile;
using meltra_bench::seconds;

constexpr int kDevices = 64;
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kRounds = 3;
constexpr int kSettleMs = 150;  // longer than the panel's 50 ms stream pass
const int kLayouts[] = {1, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64};

QString firstPageKey(int count)
{
    return count == 1 ? QStringLiteral("0_1") : QStringLiteral("1_%1").arg(count);
}

class OpenPanel : public FrmVideoPanel
{
public:
    using FrmVideoPanel::checkStatusTimer;
    using FrmVideoPanel::videoWidgets;
};

// The longest gap, in ms, between ticks of a 1 ms timer while `action` runs
// on the GUI thread and the following settle time.
double stallOf(const std::function<void()> &action)
{
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QTimer::singleShot(5, &loop, action);
    QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
    clock.start();
    tick.start();
    loop.exec();
    return double(longest) / 1e6;
}

struct World {
    World()
    {
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        UserDBV2::Instance()->open(dir.filePath(QStringLiteral("user_bench.db")));
        Meltra::init();
        frames = fake_media::makeH264Frames(50, kWidth, kHeight, 25);
        for (int i = 0; i < kDevices; ++i) {
            ostrel_test::DeviceFields fields;
            fields.sn = QStringLiteral("SN-BENCH-%1").arg(i, 2, 10, QLatin1Char('0'));
            fields.cmdProtocol = ProtoDrevik;
            auto handle = ostrel_test::makeDevice(fields);
            auto *scripted = handle->device().dynamicCast<ScriptedDevice>().data();
            scripted->connectAs(QStringLiteral("127.0.0.7"));
            scripted->setTransport(TransDrevik);
            for (auto slot : {ScriptedDevice::Slot::MediaStart, ScriptedDevice::Slot::MediaStop,
                              ScriptedDevice::Slot::RequestVideoIFrame}) {
                scripted->setDefault(slot, Success);
            }
            IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, handle);
            IPCHelper::addDeviceToDb(handle);
            IPCHelper::setDeviceConnectStatus(fields.sn, ConnectSucceed);
            handles.push_back(handle);
            devices.push_back(scripted);
        }
        // 25 frames/s on both streams of every device; a stream nobody reads
        // drops at its queue's bound rather than holding the feeder.
        feeder = std::thread([this] {
            auto next = Clock::now();
            int64_t k = 0;
            while (feeding) {
                const fake_media::Bytes &frame = frames[size_t(k) % frames.size()];
                for (ScriptedDevice *device : devices) {
                    for (int stream : {0, 1}) {
                        device->pushVideo(0, stream, fake_media::VideoCodec::H264, frame, kWidth, kHeight,
                                          1000 + 40 * k);
                    }
                }
                ++k;
                next += std::chrono::milliseconds(40);
                std::this_thread::sleep_until(next);
            }
        });
    }

    ~World()
    {
        feeding = false;
        feeder.join();
        // Threads end on the manager's worker; serve their last blocking calls meanwhile.
        std::thread release([] { Meltra::release(); });
        while (DevLiveThrSetManager::Instance()->isRunning()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        release.join();
        UserDBV2::Instance()->close();
    }

    QTemporaryDir dir;
    std::vector<fake_media::Bytes> frames;
    std::vector<QSharedPointer<WyvNetDevice>> handles;
    std::vector<ScriptedDevice *> devices;
    std::atomic<bool> feeding{true};
    std::thread feeder;
};

World &world()
{
    static World w;
    return w;
}

void waitFor(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void report(benchmark::State &state, const char *name, std::vector<double> ms)
{
    state.counters[std::string(name) + "_p50_ms"] = benchmark::Counter(percentile(ms, 0.50));
    state.counters[std::string(name) + "_p99_ms"] = benchmark::Counter(percentile(ms, 0.99));
}

void BM_PanelSwitch(benchmark::State &state)
{
    World &w = world();
    auto panel = std::make_unique<OpenPanel>();
    panel->checkStatusTimer->stop();
    panel->resize(1280, 760);
    panel->show();
    for (int i = 0; i < kDevices; ++i) {
        panel->onStartPreviewDevice(w.handles[size_t(i)]->serialNumber(), 1, i);
    }
    waitFor([&] {
        for (int i = 0; i < kDevices; ++i) {
            if (!panel->videoWidgets.at(i)->isRunning()) {
                return false;
            }
        }
        return true;
    }, 30000);

    std::vector<double> layout, page, check;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (int count : kLayouts) {
                layout.push_back(stallOf([&] { panel->onChangeVideoPanelClicked(firstPageKey(count), count, 0); }));
            }
        }
        panel->onChangeVideoPanelClicked(QStringLiteral("1_4"), 4, 0);
        for (int i = 0; i < 2 * 16; ++i) {
            page.push_back(stallOf([&] { panel->onVideoPageNext(); }));
        }
        for (int i = 0; i < 50; ++i) {
            const auto begin = Clock::now();
            panel->slot_checkWidgetConnectStatusTimeout();
            check.push_back(seconds(Clock::now() - begin) * 1e3);
            QCoreApplication::processEvents();
        }
    }
    report(state, "layout_stall", layout);
    report(state, "page_stall", page);
    report(state, "check_pass", check);
    reportPeakMemory(state);
    panel->closeAllVideo();
    panel.reset();
    QCoreApplication::processEvents();
}

// The baseline: the same layout changes on a bare VideoBox of 64 live widgets.
void BM_BareVideoBoxSwitch(benchmark::State &state)
{
    World &w = world();
    QWidget host;
    auto *grid = new QGridLayout(&host);
    grid->setSpacing(1);
    QWidgetList cells;
    std::vector<LiveVideoWidget *> widgets;
    for (int i = 0; i < kDevices; ++i) {
        auto *view = new LiveVideoWidget(TransDrevik, &host);
        WidgetPara para = view->getWidgetPara();
        para.videoMode = VIDEO_PAINTER;
        view->setWidgetPara(para);
        widgets.push_back(view);
        cells << view;
    }
    VideoBox box;
    box.setLayout(grid);
    box.setWidgets(cells);
    box.setVideoType(QStringLiteral("1_64"));
    box.show_video_all();
    host.resize(1280, 720);
    host.show();
    for (int i = 0; i < kDevices; ++i) {
        widgets[size_t(i)]->init(w.handles[size_t(i)], 0, -1);
        widgets[size_t(i)]->start();
        widgets[size_t(i)]->playStart(1);
    }
    waitFor([&] {
        for (LiveVideoWidget *view : widgets) {
            if (!view->getIsRunning()) {
                return false;
            }
        }
        return true;
    }, 30000);

    std::vector<double> layout;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (int count : kLayouts) {
                layout.push_back(stallOf([&] {
                    box.setVideoType(firstPageKey(count));
                    box.show_video(count, 0);
                }));
            }
        }
    }
    report(state, "layout_stall", layout);
    reportPeakMemory(state);
    for (LiveVideoWidget *view : widgets) {
        view->playStop(true);
        view->stop(true);
    }
    QCoreApplication::processEvents();
}

}  // namespace

BENCHMARK(BM_BareVideoBoxSwitch)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PanelSwitch)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(ostrel);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
