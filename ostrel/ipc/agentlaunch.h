#ifndef AGENTLAUNCH_H
#define AGENTLAUNCH_H

// What the supervision of the local agent needs besides QProcess: where the
// program and its configuration are, the per-launch token, the PID file
// that finds an agent left over from an earlier run (and ends it only when
// it really is this folder's agent and this user's process), the check that
// the port's listener is the started agent, and the token timer's
// intervals.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace agentlaunch {

// "<appDir>/pellwin" and its arguments "-c <appDir>/config/service.json".
QString programPath(const QString &appDir);
QStringList arguments(const QString &appDir);

// The environment variable that hands the token to the agent.
inline constexpr const char *kTokenVariable = "PELLWIN_API_TOKEN";

// 32 random bytes as 64 lower-case hex digits; empty when the random source
// fails (the agent is then not started).
QByteArray newToken();

// "<private runtime folder>/pellwin.pid"; empty when no private folder can be had.
QString pidFilePath();

// Ends the agent the PID file names when it runs this folder's program as
// this user (SIGKILL, waited for up to `waitMs`); any other process is left
// alone. The file is removed in both cases.
void endLeftOver(const QString &appDir, int waitMs = 30000);

bool writePidFile(qint64 pid);
void removePidFile();

// How long a started agent may take to listen: generous, as a busy machine
// starts a sanitizer build slowly, and an agent that ends early is noticed
// at once (waitForListener).
constexpr int kListenLimitMs = 15000;

// True once every listener of 127.0.0.1:`port` is a socket of `pid` (read
// every `stepMs` for at most `limitMs`); false at once when `pid` has ended.
bool waitForListener(qint64 pid, quint16 port, int limitMs, int stepMs = 100);

// The token timer's interval for a lifetime of `secondsLeft`: milliseconds,
// clamped to 0 .. INT_MAX (an overlong lifetime re-arms at the clamp).
int timerIntervalMs(qint64 secondsLeft);

// The wait before retrying a refresh that failed `failures` times in a row:
// 10 s doubling up to 300 s, and never past the token's expiry.
int refreshRetryMs(int failures, qint64 secondsLeft);

// 30 days or more since the last login ("yyyy-MM-dd HH:mm:ss"); a text that
// does not parse counts as too old.
bool loginTooOld(const QString &lastLoginTime, const QDateTime &now);

}  // namespace agentlaunch

#endif  // AGENTLAUNCH_H
