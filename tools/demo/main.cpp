// ostrel_demo: the three test cameras of a demo run, for scripts/run.sh --demo.
//   ostrel_demo [--app-dir FOLDER]      (default build/release/app)
// On 127.0.0.1, at the settings' ports and with the settings' device account,
// it starts a fake Drevik camera (the four-colour picture), a fake Tolvan
// camera and a fake ONVIF camera whose RTSP stream comes from the RTSP test
// peer at the settings' ONVIF RTSP port, stores each camera once into the
// per-user database of the local user "admin" below FOLDER/config, prints
// "demo: ready" and keeps the fakes running until it is told to stop
// (SIGTERM, SIGINT, SIGHUP) or its parent ends. The password reaches the
// fakes in a file only this user may read.
#include <netinet/in.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/userfiles.h"
#include "db/userdbv2.h"
#include "demorows.h"
#include "fakeprocess.h"
#include "ostrel/settings.h"
#include "rtsp_peer_process.h"

namespace {

constexpr int kStartMs = 60000;
constexpr int kProtoTolvan = 0;
constexpr int kProtoDrevik = 1;
constexpr int kProtoOnvif = 2;
const char* const kUser = "admin";
const char* const kAddress = "127.0.0.1";
const char* const kDrevikSerial = "DEMODREVIK0000000000000000000001";
const char* const kTolvanSerial = "DEMOTOLVAN0000000000000000000001";

int usage() {
    std::fprintf(stderr, "usage: ostrel_demo [--app-dir FOLDER]\n");
    return 2;
}

int fail(int code, const QString& line) {
    std::fprintf(stderr, "demo: %s\n", line.toLocal8Bit().constData());
    return code;
}

// The ready lines of the fakes.
bool startsWith(const std::string& line, const char* start) { return line.rfind(start, 0) == 0; }
bool isPortLine(const std::string& line) {
    return !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
}

QString reason(const demo::FakeProcess& fake) {
    return fake.lastError().empty() ? QStringLiteral("it ended without a word")
                                    : QString::fromStdString(fake.lastError());
}

// 0 when a TCP server could listen on 127.0.0.1:`port` now, else why not
// (an errno value).
int tcpPortProblem(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const int problem = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    close(fd);
    return problem;
}

bool writePassword(const QString& path, const std::string& password) {
    const mode_t old = umask(077);
    std::ofstream out(path.toStdString(), std::ios::trunc);
    umask(old);
    out << password << "\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    QString appDir = QStringLiteral("build/release/app");
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc || std::string(argv[i]) != "--app-dir" || argv[i + 1][0] == '\0') return usage();
        appDir = QString::fromLocal8Bit(argv[i + 1]);
    }
    // Output may go to a reader that has gone; a write then fails quietly.
    signal(SIGPIPE, SIG_IGN);
    // The watchdog that run.sh becomes is our parent: when it ends, so do we.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 0;

    // The stop signals and the fakes' ends are read from one descriptor.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&stopSignals, s);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);

    QCoreApplication app(argc, argv);
    if (!QFileInfo(appDir).isDir()) return fail(2, QStringLiteral("no application folder %1").arg(appDir));
    const std::string password = ostrel::settings::text("default_device_password");
    if (password.empty()) return fail(2, QStringLiteral("the settings file gives no default_device_password"));
    const long long drevikPort = ostrel::settings::integer("drevik_camera_port");
    const long long tolvanPort = ostrel::settings::integer("tolvan_port");
    const long long rtspPort = ostrel::settings::integer("onvif_rtsp_port");
    for (long long port : {drevikPort, tolvanPort, rtspPort}) {
        if (port <= 0 || port > 65535) return fail(2, QStringLiteral("the settings' camera ports are out of range"));
    }

    const QString configDir = QDir(appDir).filePath(QStringLiteral("config"));
    const QString dbPath = userfiles::dbPath(configDir, QStringLiteral("user_"), QString::fromLatin1(kUser));
    if (!QDir().mkpath(configDir)) return fail(2, QStringLiteral("cannot make %1").arg(configDir));
    // The client's row writer writes to this one.
    UserDBV2& db = *UserDBV2::Instance();
    if (!db.open(dbPath)) return fail(1, QStringLiteral("the user database %1 cannot be opened").arg(dbPath));

    QTemporaryDir secrets;
    const QString passwordFile = secrets.filePath(QStringLiteral("password"));
    if (!secrets.isValid() || !writePassword(passwordFile, password)) {
        return fail(1, QStringLiteral("cannot write the password file"));
    }
    const std::string passwordPath = passwordFile.toStdString();

    // The client reads every ONVIF camera's video at this port.
    if (const int problem = tcpPortProblem(static_cast<int>(rtspPort))) {
        return fail(2, QStringLiteral("the ONVIF camera's RTSP port %1 (onvif_rtsp_port) cannot be used: %2")
                           .arg(rtspPort)
                           .arg(QString::fromLocal8Bit(std::strerror(problem))));
    }
    rtsp_peer::Options rtspOptions;
    rtspOptions.port = static_cast<int>(rtspPort);
    rtsp_peer::RtspPeer rtsp(rtspOptions);
    std::string why;
    if (!rtsp.start(&why)) {
        return fail(1, QStringLiteral("the RTSP peer did not start: %1").arg(QString::fromStdString(why)));
    }

    // A fake that does not come up (a port in use, most likely) ends the run.
    demo::FakeProcess drevik, tolvan, onvif;
    QString failure;
    const auto start = [&](demo::FakeProcess& fake, const std::vector<std::string>& args, const char* what,
                           long long port, const std::function<bool(const std::string&)>& isReady) {
        if (fake.start(args, isReady, kStartMs)) return true;
        failure = QStringLiteral("the %1 camera did not start on port %2: %3")
                      .arg(QLatin1String(what))
                      .arg(port)
                      .arg(reason(fake));
        return false;
    };
    const int onvifPort = demo::storedOnvifPort(db, QString::fromLatin1(kAddress));
    const bool started =
        start(drevik,
              {FAKE_DREVIK_PROGRAM, "--ip", kAddress, "--port", std::to_string(drevikPort), "--media", "quadrant",
               "--serial", kDrevikSerial},
              "Drevik", drevikPort, [](const std::string& line) { return startsWith(line, "fake camera on"); }) &&
        start(tolvan,
              {FAKE_TOLVAN_PROGRAM, "--address", kAddress, "--port", std::to_string(tolvanPort), "--user", kUser,
               "--password-file", passwordPath, "--stream", "25", "--serial", kTolvanSerial},
              "Tolvan", tolvanPort,
              [](const std::string& line) { return startsWith(line, "fake Tolvan camera on"); }) &&
        start(onvif,
              {FAKE_ONVIF_PROGRAM, "--address", kAddress, "--port", std::to_string(onvifPort), "--user", kUser,
               "--password-file", passwordPath, "--rtsp", rtsp.url("/media/chn/1")},
              "ONVIF", onvifPort, isPortLine);
    if (!started) return fail(2, failure);
    const QString onvifService = QStringLiteral("http://%1:%2/onvif/device_service")
                                     .arg(QString::fromLatin1(kAddress), QString::fromStdString(onvif.firstLine()));

    const QList<demo::DemoCamera> cameras = {
        {kProtoDrevik, QString::fromLatin1(kDrevikSerial), QStringLiteral("Drevik demo"), QStringLiteral("FAKE-DREVIK"),
         151, 0},
        {kProtoTolvan, QString::fromLatin1(kTolvanSerial), QStringLiteral("Tolvan demo"), QStringLiteral("FAKE-TOLVAN"),
         0x10, 1},
        {kProtoOnvif, onvifService, QStringLiteral("ONVIF demo"), QString(), 0, 2},
    };
    int added = 0;
    QString error;
    if (!demo::storeCameras(cameras, QString::fromLatin1(kAddress), QString::fromLatin1(kUser),
                            QString::fromStdString(password), added, error)) {
        return fail(1, error);
    }
    db.close();
    std::printf("demo: ready, %d new camera rows in %s, fake cameras %d %d %d\n", added,
                dbPath.toLocal8Bit().constData(), static_cast<int>(drevik.pid()), static_cast<int>(tolvan.pid()),
                static_cast<int>(onvif.pid()));
    std::fflush(stdout);

    demo::FakeProcess* fakes[] = {&drevik, &tolvan, &onvif};
    for (;;) {
        std::vector<pollfd> fds{{signalFd, POLLIN, 0}};
        for (auto* fake : fakes) {
            for (int fd : {fake->output(), fake->errors()}) {
                if (fd >= 0) fds.push_back({fd, POLLIN, 0});
            }
        }
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        for (auto* fake : fakes) fake->drain();
        if (fds[0].revents == 0) continue;
        signalfd_siginfo info{};
        if (read(signalFd, &info, sizeof info) != sizeof info) continue;
        if (info.ssi_signo != SIGCHLD) break;
        bool gone = false;
        for (auto* fake : fakes) gone = fake->ended() || gone;
        if (gone) {
            std::fprintf(stderr, "demo: a fake camera ended; stopping the others\n");
            return 1;
        }
    }
    std::printf("demo: stopping the cameras\n");
    std::fflush(stdout);
    return 0;
}
