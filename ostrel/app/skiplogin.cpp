#include "skiplogin.h"

#include <QElapsedTimer>
#include <QLocalSocket>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "clientcontract.h"

extern char **environ;

namespace skiplogin {

namespace {

bool hasTokenForm(const QByteArray &token)
{
    if (token.size() != ClientContract::kSkipLoginTokenHexDigits) {
        return false;
    }
    for (const char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

int remainingMs(const QElapsedTimer &clock, int timeoutMs)
{
    const qint64 left = timeoutMs - clock.elapsed();
    return left > 0 ? int(left) : 0;
}

// Connected and `message` written, within the time left.
bool send(QLocalSocket &socket, const QString &server, const QByteArray &message, const QElapsedTimer &clock,
          int timeoutMs)
{
    if (server.isEmpty()) {
        return false;
    }
    socket.connectToServer(server);
    if (!socket.waitForConnected(remainingMs(clock, timeoutMs))) {
        return false;
    }
    if (socket.write(message) != message.size()) {
        return false;
    }
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remainingMs(clock, timeoutMs))) {
            return false;
        }
    }
    return true;
}

}  // namespace

QByteArray takeToken()
{
    const char *name = ClientContract::kSkipLoginTokenVariable;
    const std::size_t nameLength = std::strlen(name);
    QByteArray token;
    std::vector<char *> entries;
    for (char **entry = environ; entry && *entry; ++entry) {
        char *text = *entry;
        if (std::strncmp(text, name, nameLength) == 0 && text[nameLength] == '=') {
            if (entries.empty()) {
                token = QByteArray(text + nameLength + 1);
            }
            entries.push_back(text);
        }
    }
    ::unsetenv(name);
    // The strings of the initial environment are what /proc shows; once out
    // of the environment they are only ours to wipe.
    for (char *text : entries) {
        volatile char *wipe = text;
        for (std::size_t i = 0, n = std::strlen(text); i < n; ++i) {
            wipe[i] = '\0';
        }
    }
    return hasTokenForm(token) ? token : QByteArray();
}

bool confirm(const QString &server, const QByteArray &token, int timeoutMs)
{
    if (!hasTokenForm(token)) {
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    if (!send(socket, server, QByteArray(ClientContract::kSkipRequestPrefix) + token, clock, timeoutMs)) {
        return false;
    }
    const QByteArray accepted(ClientContract::kSkipAccepted);
    QByteArray answer;
    while (answer.size() < accepted.size() && remainingMs(clock, timeoutMs) > 0) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remainingMs(clock, timeoutMs))) {
            break;
        }
        answer += socket.read(ClientContract::kMaxControlBytes - answer.size());
    }
    // Anything more than the answer, or a different one, is a refusal.
    if (socket.waitForReadyRead(0)) {
        answer += socket.read(ClientContract::kMaxControlBytes);
    }
    socket.abort();
    return answer == accepted;
}

bool announceLoggedIn(const QString &server, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    if (!send(socket, server, QByteArray(ClientContract::kLoggedIn), clock, timeoutMs)) {
        return false;
    }
    if (socket.state() == QLocalSocket::ConnectedState) {
        socket.waitForDisconnected(remainingMs(clock, timeoutMs));
    }
    socket.abort();
    return true;
}

}  // namespace skiplogin
