// One device's firmware upload on a thread of its own over a scripted
// device: every reported step becomes its status line in order, the result
// follows, a refused request and unknown steps, and no device at all.

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QThread>

#include "ipc/ipcupgradeworker.h"
#include "support/setupworkerharness.h"
#include "support/testapplication.h"
#include "tarvlog/captureappender.h"
#include "testsupport/wait_qt.h"

namespace {

using ostrel_test::HubAnswer;
using ostrel_test::HubRecorder;
using Step = WyvUpgradeFirmwareStep;

// The meta-object lists signals before slots, so the signal sits at methodOffset() and the slot
// right after it. The exact count of two makes a further signal or slot fail the test.
TEST(UpgradeWorkerMeta, SignalThenSlotInTheirOrder)
{
    const QMetaObject &meta = IPCUpgradeWorker::staticMetaObject;
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 2);
    EXPECT_EQ(meta.method(meta.methodOffset()).methodSignature(), QByteArray("sig_upgradeFirewareDone(bool)"));
    EXPECT_EQ(meta.method(meta.methodOffset()).methodType(), QMetaMethod::Signal);
    EXPECT_EQ(meta.method(meta.methodOffset() + 1).methodSignature(),
              QByteArray("slot_upgradeFile(QByteArray,int,int,int)"));
}

TEST(UpgradeWorkerSteps, EveryStepHasItsTextAndLevel)
{
    // The percentage appears only in the texts of steps 5 and 12. Failures have level 2 and the
    // rest level 0; numbers outside the table, such as 14, 255 and -1, give an empty text with
    // level 0.
    struct Case {
        int step;
        unsigned percent;
        const char *text;
        int level;
    };
    const Case cases[] = {
        {0, 0, "FirmUpRequest", 0},        {1, 0, "FirmUpRequestFail", 2}, {2, 0, "RequestUploadData", 0},
        {3, 0, "StartUploadDataFail", 2},  {4, 0, "StartUploadData", 0},   {5, 37, "Uploading 37%", 0},
        {6, 0, "UploadSuccess", 0},        {7, 0, "UploadFail", 2},        {8, 0, "VerifyDataFail", 2},
        {9, 0, "RequestBurnData", 0},      {10, 0, "BurnRequestFail", 2},  {11, 0, "StartBurnData", 0},
        {12, 100, "BurnStep 100%", 0},     {13, 0, "BurnFinish", 0},       {14, 50, "", 0},
        {255, 1, "", 0},                   {-1, 0, "", 0},
    };
    for (const Case &c : cases) {
        // No case expects this value, so a step that leaves the level unset fails the check.
        int level = -7;
        EXPECT_EQ(IPCUpgradeWorker::stepText(c.step, c.percent, &level), QString::fromLatin1(c.text)) << c.step;
        EXPECT_EQ(level, c.level) << c.step;
    }
}

class UpgradeWorkerRun : public ::testing::Test
{
protected:
    // Runs the worker on a thread of its own, as the setup worker wires it,
    // and waits for its result.
    bool run(const QSharedPointer<WyvNetDevice> &dev, const QByteArray &image, int reset, bool *result)
    {
        QThread thread;
        // Created without a parent, because moveToThread refuses an object that has one. The
        // deleteLater connection below takes care of freeing it.
        auto *worker = new IPCUpgradeWorker;
        if (dev) {
            worker->setDevice(dev);
        }
        bool done = false;
        // The context object is the QThread, which belongs to the thread that made it and not to
        // the one it runs. The lambda is therefore queued to the test's thread and can write these
        // locals without a lock, but only while that thread's events are pumped.
        QObject::connect(worker, &IPCUpgradeWorker::sig_upgradeFirewareDone, &thread, [&](bool ok) {
            *result = ok;
            done = true;
        });
        // With the worker as context the upload runs on the worker's thread. The lambda copies the
        // image and the flag; the fixed 1 and 0 arrive at the device as reboot and channel.
        QObject::connect(&thread, &QThread::started, worker, [=] { worker->slot_upgradeFile(image, reset, 1, 0); });
        QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        // The move has to come before start(), or started could find the worker still on the
        // test's thread.
        worker->moveToThread(&thread);
        thread.start();
        const bool answered = ostrel::testsupport::waitUntilPumping([&] { return done; }, std::chrono::seconds(60));
        // The thread must have ended before this function returns: destroying a running QThread
        // aborts the program, and the lambda above refers to locals of this call.
        thread.quit();
        thread.wait();
        // False means that no result came within the minute; *result then keeps the caller's
        // value.
        return answered;
    }

    ScopedLogCapture log{{QStringLiteral("main")}};
    HubRecorder hub;
    ostrel_test::SetupWorkerHarness harness;
};

// One line for each reported step: step 5 comes three times with different percentages and gives
// three lines, so eleven steps make eleven lines.
TEST_F(UpgradeWorkerRun, TheStepsOfAGoodUpgradeBecomeElevenLinesThenSuccess)
{
    auto cam = harness.add(DEV_LIST_ADDED, {QStringLiteral("SN-UP")});
    cam.device->scriptUpgrade({{{Step(0), 0},
                                {Step(2), 0},
                                {Step(4), 0},
                                {Step(5), 10},
                                {Step(5), 50},
                                {Step(5), 100},
                                {Step(6), 0},
                                {Step(9), 0},
                                {Step(11), 0},
                                {Step(12), 100},
                                {Step(13), 0}},
                               Success});
    // Starts as the opposite of the expected result, so that true can only come from the signal;
    // the refusal test starts with true for the same reason.
    bool ok = false;
    ASSERT_TRUE(run(cam.handle, QByteArray("image-bytes"), 1, &ok));
    EXPECT_TRUE(ok);
    // The lines were emitted before the result on the same thread.
    ASSERT_TRUE(ostrel::testsupport::waitUntilPumping([&] { return hub.linesOf(QStringLiteral("SN-UP")).size() >= 11; }));
    EXPECT_EQ(hub.linesOf(QStringLiteral("SN-UP")),
              QStringList({"FirmUpRequest", "RequestUploadData", "StartUploadData", "Uploading 10%", "Uploading 50%",
                           "Uploading 100%", "UploadSuccess", "RequestBurnData", "StartBurnData", "BurnStep 100%",
                           "BurnFinish"}));
    for (const HubAnswer &a : hub.of(HubAnswer::CmdResult)) {
        EXPECT_EQ(a.level, 0);
        EXPECT_FALSE(a.popup);
    }
    const auto calls = cam.device->upgradeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].image, QByteArray("image-bytes"));
    // The reset value is the argument given to run(), while reboot and channel are the constants
    // in its lambda.
    EXPECT_EQ(calls[0].reset, 1);
    EXPECT_EQ(calls[0].reboot, 1);
    EXPECT_EQ(calls[0].channel, 0);
}

// The DeviceError the upload returns becomes the false result. The failed request does not end the
// reporting: the unknown step 99 after it still gives a line, with empty text.
TEST_F(UpgradeWorkerRun, ARefusedRequestIsALevelTwoLineAndFailure)
{
    auto cam = harness.add(DEV_LIST_ADDED, {QStringLiteral("SN-REFUSE")});
    cam.device->scriptUpgrade({{{Step(0), 0}, {Step(1), 0}, {Step(99), 3}}, DeviceError});
    bool ok = true;
    ASSERT_TRUE(run(cam.handle, QByteArray("x"), 0, &ok));
    EXPECT_FALSE(ok);
    ASSERT_TRUE(ostrel::testsupport::waitUntilPumping([&] { return hub.of(HubAnswer::CmdResult).size() >= 3; }));
    const auto lines = hub.of(HubAnswer::CmdResult);
    // Has to be an ASSERT, since the checks below index the list.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].text, QStringLiteral("FirmUpRequestFail"));
    EXPECT_EQ(lines[1].level, 2);
    EXPECT_EQ(lines[2].text, QString());  // a step the table does not know
    EXPECT_EQ(lines[2].level, 0);
}

// Called directly on the test's thread, because run() waits for a result that never comes here. A
// caller that waits for the signal has to set a device first.
TEST_F(UpgradeWorkerRun, WithoutADeviceNothingIsSignalled)
{
    auto *worker = new IPCUpgradeWorker;
    bool signalled = false;
    // Without a context object the lambda runs inside the emit, so a signal would have set the
    // flag before the slot returns.
    QObject::connect(worker, &IPCUpgradeWorker::sig_upgradeFirewareDone, [&](bool) { signalled = true; });
    worker->slot_upgradeFile(QByteArray("x"), 0, 1, 0);
    EXPECT_FALSE(signalled);
    EXPECT_EQ(log->count(QStringLiteral("(iupgdwk) dev is null")), 1);
    // No thread's finished signal frees this worker, so the test does.
    delete worker;
}

}  // namespace
