#ifndef NETSDKWORKER_H
#define NETSDKWORKER_H

// Brings up the device layer that fits the login on a thread of its own:
// for a local login the LAN protocol stacks, for a platform login the local
// agent program with a session and WebSocket to it; in both the audio and
// video library. Keeps the platform login alive by refreshing its token,
// restarts the agent when the WebSocket to it is lost, and ends session and
// agent at shut-down. What the user must see goes out on AppEvent.
//
// The agent gets a new random token for every start, in its environment
// (never on the command line, never in the log); the session is only
// opened once the agent's own socket listens on the agent port.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <vector>

class OstrelDb;

class NetSDKWorker : public QObject
{
    Q_OBJECT

public:
    static NetSDKWorker *Instance();
    NetSDKWorker();
    ~NetSDKWorker() override;

    void start();
    void stop();

    // The cloud layer's own threads, from the GUI thread.
    static void initQorvNetSDK();
    static void releaseQorvNetSDK();

    // Where the agent program and its configuration are found (the
    // application folder unless set before start).
    void setAppDir(const QString &dir) { appDir = dir; }

    // Hears the LAN stack calls, for tests of the local start: init with
    // the arguments the worker passes (name as 0, connections,
    // auto-reconnect, reconnect interval, connect time-out, time sync,
    // heartbeat interval, heartbeat misses, search mask) and its result,
    // and the release. Called on the worker thread, after the stack's call.
    struct LanSeam {
        // Watchers of the LAN stacks' own calls.
        std::function<void(const std::vector<int> &args, int result)> init;
        std::function<void()> release;
        // Set: the LAN stacks are left alone and this answers in their place
        // (tests of the whole start-up that must not start them).
        std::function<int(const std::vector<int> &args)> replaceStacks;
    };
    void setLanSeam(const LanSeam &seam) { lanSeam = seam; }

    // What the token timer takes as now (the clock by default), so that a
    // test can place the last login and the expiry without waiting.
    void setClock(const std::function<QDateTime()> &now) { clock = now; }
    // Hears each arming of the token timer with its interval in ms, and -1
    // when it stops; called on the worker thread.
    void setTimerObserver(const std::function<void(int)> &observer) { timerObserver = observer; }
    // The login database the refreshed expiry and the logout are saved to
    // (the process's one unless set before start).
    void setLoginDb(OstrelDb *db) { loginDb = db; }

    // The token of the running agent (tests compare it with what the agent got).
    QByteArray currentToken() const { return token; }
    qint64 agentPid() const;

public slots:
    void onStarted();
    void onFinished();
    void onQorvLoginTimeout();
    void onWsDisconnected();

private:
    void startLocalNetSDK();
    void startQorvNetSDK();
    void openQorvPellwin();
    void stopQorvNetSDK(bool logout);
    void endAgent();
    void releaseLoginTimer();
    void armLoginTimer(int intervalMs);
    void saveLoginExpiry();
    void stopLoginTimer();
    OstrelDb *database() const;
    qint64 secondsLeft() const;

public:
    // In the order the worker's record keeps them.
    QThread thread;
    QTimer *loginTimer = nullptr;
    bool agentKilled = false;
    QProcess *agentProcess = nullptr;

private:
    QString appDir;
    LanSeam lanSeam;
    std::function<QDateTime()> clock;
    std::function<void(int)> timerObserver;
    OstrelDb *loginDb = nullptr;
    QByteArray token;
    int refreshFailures = 0;
};

#endif  // NETSDKWORKER_H
