// The command pool behind connects that never get an answer: 64 added
// devices at addresses that take no connection, Tolvan ones (a listener
// whose queue is full) and Drevik ones (a datagram socket that reads
// nothing, so the login waits its 3 s). Figures: how long a day query for a
// reachable Drevik device waits behind them, and the connect cycle over the
// 64 devices (the walk itself, and until the pool has worked off its
// connects). The baseline is the same day query with the pool idle. The
// Tolvan library dials on a thread of its own, so its connects return at
// once; the Drevik login is what holds a pool thread.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "cameralab.h"
#include "core_common/wyvmessagepara.h"
#include "ipc/ipcbusinessworker.h"
#include "ipc/ipcdaemonworker.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "peak_memory.h"
#include "testsupport/wait_qt.h"

namespace {

constexpr int kBlocked = 64;
const QString kReachable = QStringLiteral("DK-BENCH-POOL");

QString blockedAddress(int i)
{
    return QStringLiteral("127.86.0.%1").arg(i + 1);
}

// A listener that takes no connection: a few connects fill its queue, so
// the kernel drops the SYNs of every later one.
struct FullListener {
    int listener = -1;
    std::vector<int> fillers;
    FullListener(const QString &address, int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr);
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener, 0) != 0) {
            return;
        }
        // The queue holds one more than the backlog; a few more connects
        // make sure it is full.
        for (int i = 0; i < 3; ++i) {
            const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&a), sizeof a);
            fillers.push_back(filler);
        }
    }
    ~FullListener()
    {
        for (int filler : fillers) {
            close(filler);
        }
        if (listener >= 0) {
            close(listener);
        }
    }
};

// A datagram socket that reads nothing: the address answers no login.
struct MuteSocket {
    int fd = -1;
    uint16_t port = 0;
    MuteSocket(const QString &address, uint16_t wanted)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(wanted);
        inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr);
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        socklen_t length = sizeof a;
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) == 0) {
            port = ntohs(a.sin_port);
        }
    }
    ~MuteSocket()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

QString mutedAddress(int i)
{
    return QStringLiteral("127.86.2.%1").arg(i + 1);
}

struct Rig {
    std::unique_ptr<cameralab::DrevikCamera> camera;
    std::vector<std::unique_ptr<FullListener>> listeners;
    std::vector<std::unique_ptr<MuteSocket>> muted;
    std::atomic<int> answers{0};
    QMetaObject::Connection link;

    Rig()
    {
        static int argc = 1;
        static char name[] = "bench_command_pool";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            new QCoreApplication(argc, argv);
        }
        cameralab::ensureStarted();
        camera = std::make_unique<cameralab::DrevikCamera>("127.86.1.1", kReachable.toStdString());
        const qint64 day = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
        for (int i = 0; i < 48; ++i) {
            camera->addRecording(0, day + i * 1800, day + i * 1800 + 600);
        }
        const auto dev = cameralab::drevikDevice(kReachable, QStringLiteral("127.86.1.1"), camera->port());
        IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev);
        IPCDaemonWorker::Instance()->start();
        IPCDaemonWorker::Instance()->handlers.value(CMD_CONNECT)(kReachable, {}, {});
        for (int i = 0; i < kBlocked; ++i) {
            listeners.push_back(std::make_unique<FullListener>(blockedAddress(i), cameralab::tolvanPort()));
            muted.push_back(std::make_unique<MuteSocket>(mutedAddress(i), i == 0 ? 0 : muted.front()->port));
        }
        link = QObject::connect(IPCEvent::Instance(), &IPCEvent::sig_vodQueryDay, IPCEvent::Instance(),
                                [this](QString, uint, QVariant) { ++answers; }, Qt::DirectConnection);
    }

    // Asks for today's spans and waits for the answer; its wait in seconds.
    double dayQuery()
    {
        VodQueryDay query;
        query.begin = QDateTime(QDate::currentDate(), QTime(0, 0));
        query.end = query.begin.addSecs(86399);
        const int before = answers.load();
        QElapsedTimer since;
        since.start();
        emit IPCEvent::Instance()->sig_sendCommand(CMD_VOD_QUERY_DAY, kReachable, 0, QVariant::fromValue(query));
        ostrel::testsupport::waitUntilPumping([&] { return answers.load() > before; }, 60000, 1);
        return since.nsecsElapsed() / 1e9;
    }

    // Fresh never-answered devices, so each cycle asks for 64 connects.
    QStringList addBlocked(bool drevik, int round)
    {
        QStringList serials;
        for (int i = 0; i < kBlocked; ++i) {
            const QString sn = QStringLiteral("%1-BLOCKED-%2-%3").arg(drevik ? "DK" : "TL").arg(round).arg(i);
            IPCHelper::insertDeviceToHash(DEV_LIST_ADDED,
                                          drevik ? cameralab::drevikDevice(sn, mutedAddress(i), muted.front()->port)
                                                 : cameralab::tolvanDevice(sn, blockedAddress(i)));
            serials << sn;
        }
        return serials;
    }
};

Rig &rig()
{
    static Rig *const made = new Rig;
    return *made;
}

void BM_DayQueryIdlePool(benchmark::State &state)
{
    Rig &r = rig();
    for (auto _ : state) {
        state.SetIterationTime(r.dayQuery());
    }
    reportPeakMemory(state);
}

void dayQueryBehindBlocked(benchmark::State &state, bool drevik)
{
    Rig &r = rig();
    int round = 0;
    double cycleSeconds = 0;
    double drainSeconds = 0;
    for (auto _ : state) {
        const QStringList serials = r.addBlocked(drevik, round++);
        IPCBusinessWorker walker;  // not started: its cycle is run here
        QElapsedTimer cycle;
        cycle.start();
        walker.onConnectTimeout();
        cycleSeconds += cycle.nsecsElapsed() / 1e9;
        state.SetIterationTime(r.dayQuery());
        IPCDaemonWorker::Instance()->threadPool()->waitForDone();
        drainSeconds += cycle.nsecsElapsed() / 1e9;
        for (const QString &sn : serials) {
            if (IPCHelper::DevicePtr dev = IPCHelper::getAddedDevice(sn)) {
                dev->disconnect();
            }
            IPCHelper::removeAddedDevice(sn);
        }
    }
    state.counters["cycle_walk_ms"] = benchmark::Counter(cycleSeconds * 1000 / double(round));
    state.counters["cycle_connects_done_ms"] = benchmark::Counter(drainSeconds * 1000 / double(round));
    reportPeakMemory(state);
}

void BM_DayQueryBehind64TolvanConnects(benchmark::State &state)
{
    dayQueryBehindBlocked(state, false);
}

void BM_DayQueryBehind64DrevikConnects(benchmark::State &state)
{
    dayQueryBehindBlocked(state, true);
}

}  // namespace

BENCHMARK(BM_DayQueryIdlePool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DayQueryBehind64TolvanConnects)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DayQueryBehind64DrevikConnects)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
