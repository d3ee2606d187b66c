/*
 * Carries Unix signals into Qt's event loop through a pipe: the handler writes one byte per
 * delivery, and the notifier's slot drains the pipe and emits once per byte. The pipe is
 * process-wide because a plain handler gets no object to work with. Its read end doubles as the
 * mark of ownership, so a second object returns early and stays uninstalled.
 */
#include "stopsignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

int g_pipe[2] = {-1, -1};

void onStopSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

void setHandler(const std::vector<int> &signalNumbers, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : signalNumbers) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace

StopSignals::StopSignals(QObject *parent) : StopSignals({SIGTERM, SIGINT, SIGHUP}, parent) {}

StopSignals::StopSignals(std::initializer_list<int> signalNumbers, QObject *parent)
    : QObject(parent), m_signals(signalNumbers)
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::onReadable);
    setHandler(m_signals, onStopSignal);
}

StopSignals::~StopSignals()
{
    if (!m_notifier) {
        return;
    }
    // The default actions return before the pipe closes, so later signals no longer lead to a
    // write.
    setHandler(m_signals, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void StopSignals::onReadable()
{
    unsigned char buffer[16];
    ssize_t got = 0;
    while ((got = ::read(g_pipe[0], buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            emit stopRequested(buffer[i]);
        }
    }
}
