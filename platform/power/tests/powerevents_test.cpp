// The sleep notices on a private bus with a fake login manager: the two
// states, and what must be dropped (a wrong argument list, a sender that
// does not own the manager's name). "Nothing arrived" is read after a valid
// notice sent behind the bad one on the same ordered path.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <memory>

#include "fake_login1/fakelogin1.h"
#include "fake_login1/privatebus.h"
#include "ostrel/power/powerevents.h"
#include "testgui/helpertest.h"
#include "testsupport/wait_qt.h"

using fake_login1::FakeLogin1;
using fake_login1::PrivateBus;
using ostrel::testsupport::waitUntilPumping;

namespace {

// Runs PowerEvents against a private bus on which FakeLogin1 objects send the notices. One bus
// serves the whole suite, while each test gets a fresh manager, listener and pair of signal spies.
// The spies are attached before a test sends its first notice, so their counts start from zero and
// miss nothing. When the bus does not start, the tests are skipped with the stored reason.
class PowerEventsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        helpertest::ensureApp();
        bus = new PrivateBus;
        QString error;
        // No assertion here: the text is kept so that SetUp can skip each test with it.
        if (!bus->start(&error)) {
            startError = error;
        }
    }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }

    void SetUp() override
    {
        if (!startError.isEmpty()) {
            GTEST_SKIP() << "no private bus: " << startError.toStdString();
        }
        manager = std::make_unique<FakeLogin1>(bus->address(), FakeLogin1::Role::Manager);
        ASSERT_TRUE(manager->isReady());
        events = std::make_unique<PowerEvents>(bus->address());
        ASSERT_TRUE(events->isListening());
        suspends = std::make_unique<QSignalSpy>(events.get(), &PowerEvents::suspending);
        resumes = std::make_unique<QSignalSpy>(events.get(), &PowerEvents::resuming);
    }

    void TearDown() override
    {
        // The spies observe events, so they go first. The resets also cope with a skipped SetUp,
        // which leaves the pointers null.
        suspends.reset();
        resumes.reset();
        events.reset();
        manager.reset();
    }

    static inline PrivateBus *bus = nullptr;
    static inline QString startError;
    std::unique_ptr<FakeLogin1> manager;
    std::unique_ptr<PowerEvents> events;
    std::unique_ptr<QSignalSpy> suspends;
    std::unique_ptr<QSignalSpy> resumes;
};

TEST_F(PowerEventsTest, SleepAndWakeAreToldInOrder)
{
    ASSERT_TRUE(manager->prepareForSleep(true));
    ASSERT_TRUE(waitUntilPumping([&] { return suspends->count() == 1; }));
    EXPECT_EQ(resumes->count(), 0);

    ASSERT_TRUE(manager->prepareForSleep(false));
    ASSERT_TRUE(waitUntilPumping([&] { return resumes->count() == 1; }));
    // Still one: the wake notice must not count as another suspend.
    EXPECT_EQ(suspends->count(), 1);
}

TEST_F(PowerEventsTest, MalformedOrForeignNoticesAreDropped)
{
    struct Case {
        const char *what;
        std::function<bool(FakeLogin1 &manager, FakeLogin1 &impostor)> send;
    };
    const Case cases[] = {
        {"a text in place of the boolean", [](FakeLogin1 &m, FakeLogin1 &) { return m.prepareForSleepWithText(QStringLiteral("true")); }},
        {"no argument at all", [](FakeLogin1 &m, FakeLogin1 &) { return m.prepareForSleepWithoutArguments(); }},
        {"a sender that does not own the name", [](FakeLogin1 &, FakeLogin1 &i) { return i.prepareForSleep(true); }},
    };
    FakeLogin1 impostor(bus->address(), FakeLogin1::Role::Impostor);
    ASSERT_TRUE(impostor.isReady());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the marker's resume from the case before, so the wait for a count of one starts
        // from zero.
        suspends->clear();
        resumes->clear();
        ASSERT_TRUE(c.send(*manager, impostor));
        // Round trips make the bus route whatever either sent before the
        // marker below.
        ASSERT_TRUE(impostor.roundTrip());
        ASSERT_TRUE(manager->roundTrip());
        ASSERT_TRUE(manager->prepareForSleep(false));
        ASSERT_TRUE(waitUntilPumping([&] { return resumes->count() == 1; }));
        // The impostor's notice carries true, so letting it through would show here as a suspend.
        EXPECT_EQ(suspends->count(), 0);
    }
}

TEST_F(PowerEventsTest, ABusThatCannotBeReachedLeavesTheNoticesOff)
{
    // No socket exists at this path, so isConnected() is false and the signal match is not
    // attempted; the object can still be built and destroyed.
    PowerEvents unreachable(QStringLiteral("unix:path=/nonexistent/ostrel-power-bus"));
    EXPECT_FALSE(unreachable.isListening());
}

}  // namespace
