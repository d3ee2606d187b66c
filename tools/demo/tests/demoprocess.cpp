/*
 * Runs the demo tool as a child process with its output and errors sent to two files in a
 * temporary folder, and answers questions about processes by reading /proc. start() forks and
 * keeps the pid; under a shell it then polls childrenOf() and commandLine() until the tool appears
 * below the shell. wait() reaps the forked process and forgets its pid, so the destructor does not
 * wait for it again. The free functions also give tests a loopback port and a private copy of a
 * folder.
 */
#include "demoprocess.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "testsupport/wait.h"

namespace demotest {

namespace {

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// Field 4 of /proc/<pid>/stat (after the parenthesised name) and the state.
bool readStat(pid_t pid, char& state, pid_t& parent) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = file.readAll();
    // The name may itself hold spaces and parentheses, so the last ')' ends it: "12 (a) b) S 7"
    // gives state S and parent 7.
    const int close = text.lastIndexOf(')');
    if (close < 0) return false;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields[0].isEmpty()) return false;
    state = fields[0][0];
    parent = fields[1].toInt();
    return true;
}

}  // namespace

DemoProcess::DemoProcess() = default;

DemoProcess::~DemoProcess() {
    if (started_ > 0) {
        kill(started_, SIGKILL);
        waitpid(started_, nullptr, 0);
    }
    // Killing the shell does not end the tool below it, so the tool gets its own signal; as a
    // grandchild it cannot be reaped here.
    if (tool_ > 0 && tool_ != started_) kill(tool_, SIGKILL);
}

bool DemoProcess::start(const QStringList& args, bool underShell) {
    std::vector<QByteArray> words;
    if (underShell) {
        // "$@" keeps each argument whole; the shell stays as the tool's parent.
        words = {"/bin/sh", "-c", "\"$@\" & wait", "sh", DEMO_PROGRAM};
    } else {
        words = {DEMO_PROGRAM};
    }
    for (const QString& a : args) words.push_back(a.toLocal8Bit());
    // argv points into the buffers of words, which must not change from here to execv. All strings
    // are built before fork, leaving the child only plain system calls.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const QByteArray out = dir_.filePath(QStringLiteral("out")).toLocal8Bit();
    const QByteArray err = dir_.filePath(QStringLiteral("err")).toLocal8Bit();
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int n = open("/dev/null", O_RDONLY);
        // _exit skips the exit handlers and stdio buffers inherited from the test. wait() reports
        // 126 for failed files and 127 for a failed exec.
        if (o < 0 || e < 0 || n < 0) _exit(126);
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return false;
    started_ = pid;
    if (!underShell) {
        tool_ = pid;
        return true;
    }
    shell_ = pid;
    return ostrel::testsupport::waitUntil([&] {
        for (pid_t child : childrenOf(shell_)) {
            // Until it has called exec, the shell's new child still carries the shell's command
            // line, so being a child is not enough.
            if (commandLine(child).startsWith(DEMO_PROGRAM)) {
                tool_ = child;
                return true;
            }
        }
        return false;
    }, 60000);
}

QString DemoProcess::output() const { return readAll(dir_.filePath(QStringLiteral("out"))); }
QString DemoProcess::errors() const { return readAll(dir_.filePath(QStringLiteral("err"))); }

// A signal is reported as in a shell: SIGKILL, 9, gives 137. Under a shell this is the shell's own
// status, which its plain wait makes 0 whatever the tool returned. A second call gives -1.
int DemoProcess::wait() {
    if (started_ <= 0) return -1;
    int status = 0;
    const pid_t rc = waitpid(started_, &status, 0);
    started_ = -1;
    if (rc < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The zeroed sin_port asks the kernel to choose, and getsockname reads the choice back. Failure
// gives 0. The socket is closed on return, so the port is not reserved.
int freePort(int type) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    if (fd >= 0) close(fd);
    return port;
}

// Only files are walked, so empty folders are not recreated. QFile::copy does not overwrite: a
// file already at the target makes the copy fail, leaving what was copied so far.
bool copyFolder(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) return false;
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target)) return false;
        QFile::setPermissions(target, QFile::permissions(source));
    }
    return true;
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        char state = 0;
        pid_t ppid = 0;
        // A process that ends between the listing and this read fails readStat and is skipped.
        if (number && readStat(pid, state, ppid) && ppid == parent && state != 'Z') found.push_back(pid);
    }
    return found;
}

bool processGone(pid_t pid) {
    char state = 0;
    pid_t parent = 0;
    // A zombie has ended; only its parent's wait is missing.
    return !readStat(pid, state, parent) || state == 'Z';
}

QByteArray commandLine(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    QByteArray text = file.readAll();
    // The kernel ends each argument with a NUL, so the last one leaves a trailing space for
    // trimmed() to drop.
    text.replace('\0', ' ');
    return text.trimmed();
}

}  // namespace demotest
