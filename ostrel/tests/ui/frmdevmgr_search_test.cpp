// One search cycle of the device manager page against the real search
// worker on its own thread, with the LAN front end not started: the probe
// fails with "lan search err", which marks that the worker ran its once
// cycle. The acted-on table is disabled under the busy indicator until the
// page's own timer gives it back unchecked.

#include <QHeaderView>
#include <QThread>

#include <mutex>
#include <vector>

#include "frmdevmgr_testing.h"
#include "ipc/ipcsearchworker.h"
#include "loading.h"
#include "testsupport/wait_qt.h"

namespace {

using ostrel::testsupport::waitUntilPumping;

int probes()
{
    return capturedLog()->count(QStringLiteral("(ischwk) lan search err "));
}

// The threads on which queued calls reach an object.
class CallThreads : public QObject
{
public:
    std::vector<QThread *> seen() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall) {
            std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(QThread::currentThread());
        }
        return false;
    }

private:
    mutable std::mutex mutex;
    std::vector<QThread *> threads;
};

class DevMgrSearch : public devmgrtest::PageFixture
{
};

TEST_F(DevMgrSearch, ACycleHoldsTheTableUnderTheBusyIndicatorAndRunsOneOnceSearchOnTheWorker)
{
    AppData::LoginMethod = 0;
    SystemConfig config;
    config.basic.EnableAutoSearch = false;
    AppData::setSystemConfig(config);
    IPCSearchWorker *worker = IPCSearchWorker::Instance();
    worker->start();
    ASSERT_TRUE(waitUntilPumping([&] { return worker->running.load(); }));

    found(QStringLiteral("F-1"), QStringLiteral("10.0.0.1"));
    added(QStringLiteral("A-1"));
    struct Case {
        const char *button;
        CheckTableView *table;
        int serialColumn;
    };
    const Case cases[] = {{"btnSearch", searchTable(), SrchTableModel::ColSerial},
                          {"btnRefreshAdd", addedTable(), AddedTableModel::ColSerial}};
    click("btnOnlineDevice");
    // Lives on the worker's thread as its filter until the worker has stopped.
    auto *calls = new CallThreads;
    calls->moveToThread(&worker->thread);
    worker->installEventFilter(calls);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        tick(c.table, c.serialColumn, c.table->model()->index(0, c.serialColumn).data().toString());
        ASSERT_EQ(c.table->getCheckedSerialNumbers().size(), 1);
        // Sorted by a column first: the cycle puts the order back.
        c.table->sortByColumn(c.serialColumn, Qt::DescendingOrder);
        ASSERT_EQ(c.table->horizontalHeader()->sortIndicatorSection(), c.serialColumn);

        const size_t callsBefore = calls->seen().size();
        const int before = probes();
        click(c.button);
        EXPECT_FALSE(c.table->isEnabled());
        Loading *busy = Loading::Instance();
        EXPECT_EQ(busy->parentWidget(), c.table);
        EXPECT_TRUE(busy->isVisible());
        EXPECT_EQ(busy->size(), QSize(100, 100));
        EXPECT_EQ(c.table->horizontalHeader()->sortIndicatorSection(), -1);

        ASSERT_TRUE(waitUntilPumping([&] { return probes() > before; }));
        ASSERT_TRUE(waitUntilPumping([&] { return c.table->isEnabled(); }));
        EXPECT_TRUE(c.table->getCheckedSerialNumbers().isEmpty());
        EXPECT_FALSE(busy->isVisible());
        EXPECT_EQ(busy->parentWidget(), nullptr);
        EXPECT_EQ(probes(), before + 1);
        const std::vector<QThread *> threads = calls->seen();
        ASSERT_EQ(threads.size(), callsBefore + 1);
        EXPECT_EQ(threads.back(), &worker->thread);
    }
    worker->stop();
    worker->removeEventFilter(calls);
    delete calls;
}

}  // namespace
