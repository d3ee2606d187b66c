// The worker base and the life cycle every worker shares: which thread runs
// onStarted and onFinished, a stop of a worker that never started, a second
// start, and identifiers that never repeat.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <atomic>

#include "ipc/ipcworkerbase.h"
#include "ipc/workerthread.h"
#include "support/testapplication.h"
#include "testsupport/wait.h"

namespace {

class Worker : public QObject
{
public:
    void onStarted()
    {
        startedOn = QThread::currentThread();
        ++starts;
    }
    void onFinished()
    {
        finishedOn = QThread::currentThread();
        ++finishes;
    }

    std::atomic<QThread *> startedOn{nullptr};
    std::atomic<QThread *> finishedOn{nullptr};
    std::atomic<int> starts{0};
    std::atomic<int> finishes{0};
};

}  // namespace

TEST(WorkerThread, StartedAndFinishedRunOnTheWorkersThread)
{
    QThread thread;
    Worker worker;
    workerthread::start(&worker, &thread);
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return worker.starts.load() == 1; }));
    EXPECT_EQ(worker.thread(), &thread);
    EXPECT_EQ(worker.startedOn.load(), &thread);
    EXPECT_EQ(worker.finishes.load(), 0);

    workerthread::stop(&thread);
    EXPECT_TRUE(thread.isFinished());
    EXPECT_EQ(worker.finishes.load(), 1);  // before stop returned
    EXPECT_EQ(worker.finishedOn.load(), &thread);
}

TEST(WorkerThread, ASecondStartHearsTheThreadOnce)
{
    QThread thread;
    Worker worker;
    workerthread::start(&worker, &thread);
    workerthread::stop(&thread);
    workerthread::start(&worker, &thread);
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return worker.starts.load() == 2; }));
    workerthread::stop(&thread);
    EXPECT_EQ(worker.starts.load(), 2);
    EXPECT_EQ(worker.finishes.load(), 2);
}

TEST(WorkerThread, StopOfAThreadThatNeverStartedReturnsAtOnce)
{
    QThread thread;
    workerthread::stop(&thread);  // a wait here would never return
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.isFinished());
    workerthread::stop(&thread);
}

TEST(IPCWorkerBase, IdentifiersAreNewLowerCaseUuidsWithoutBraces)
{
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QByteArray> seen;
    for (int i = 0; i < 200; ++i) {
        IPCWorkerBase worker;
        EXPECT_TRUE(form.match(QString::fromLatin1(worker.id)).hasMatch()) << worker.id.constData();
        EXPECT_TRUE(worker.handlers.isEmpty());
        seen.insert(worker.id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(IPCWorkerBase, HandlersTakeThreeValuesAndAnswerAnInt)
{
    IPCWorkerBase worker;
    worker.handlers.insert(3, [](const QVariant &a, const QVariant &b, const QVariant &c) {
        return a.toString() == QLatin1String("SN") && b.toInt() == 2 && !c.isValid() ? 0 : -1;
    });
    EXPECT_EQ(worker.handlers.value(3)(QStringLiteral("SN"), 2, QVariant()), 0);
    EXPECT_EQ(worker.handlers.value(3)(QStringLiteral("SN"), 1, QVariant()), -1);
    EXPECT_FALSE(worker.handlers.contains(4));
}
