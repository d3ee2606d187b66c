// The live cell's menu actions on running cells of scripted devices: the one
// audio owner of the client, intercom refusals, time synchronisation and the
// device's web page.
#include <QLabel>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

#include "app/appdata.h"
#include "frmvideowidget_testing.h"
#include "ipc/ipchelper.h"
#include "quisplash.h"
#include "scripted_device/scripteddevice.h"
#include "support/boxanswerer.h"
#include "support/capturedlog.h"
#include "support/devicehandles.h"
#include "support/splashtext.h"
#include "testgui/helpertest.h"
#include "testgui/urlcatcher.h"
#include "testsupport/wait_qt.h"

namespace {

using livecell_test::OpenCell;
using ostrel::testsupport::waitUntilPumping;
using Slot = ScriptedDevice::Slot;

struct Running {
    QSharedPointer<WyvNetDevice> handle;
    ScriptedDevice *scripted = nullptr;
    QString sn;
    std::unique_ptr<OpenCell> cell;
};

// The fewest switch-ons of the media among the streams of channel 0.
int mediaStartsOfEachStream(const ScriptedDevice &device, int streams)
{
    std::vector<int> starts(size_t(streams), 0);
    for (const ScriptedDevice::Call &call : device.calls()) {
        if (call.slot == Slot::MediaStart && call.on && call.channel == 0 && call.stream >= 0 &&
            call.stream < streams) {
            ++starts[size_t(call.stream)];
        }
    }
    return *std::min_element(starts.begin(), starts.end());
}

// A running cell of a connected scripted device, in the added table.
std::unique_ptr<Running> running(const QString &sn, const QString &ip = QStringLiteral("127.0.0.7"))
{
    ostrel_test::DeviceFields fields;
    fields.sn = sn;
    fields.ip = ip;
    fields.streams = 2;
    fields.cmdProtocol = ProtoDrevik;
    auto r = std::make_unique<Running>();
    r->sn = sn;
    r->handle = ostrel_test::makeDevice(fields);
    r->scripted = r->handle->device().dynamicCast<ScriptedDevice>().data();
    r->scripted->connectAs(ip);
    r->scripted->setTransport(TransDrevik);
    for (Slot slot : {Slot::MediaStart, Slot::MediaStop, Slot::RequestVideoIFrame, Slot::StartTalk, Slot::StopTalk}) {
        r->scripted->setDefault(slot, Success);
    }
    IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, r->handle);
    r->cell = std::make_unique<OpenCell>();
    r->cell->resize(320, 240);
    EXPECT_TRUE(r->cell->bind(r->handle));
    EXPECT_TRUE(r->cell->start());
    EXPECT_TRUE(waitUntilPumping([&] { return r->cell->isRunning(); }));
    // A view stopped while one of its threads still waits in the blocking
    // play-start call to it would wait for that thread for ever. A thread
    // switches the media on as it opens, then emits the play start, and
    // only from its read loop (an empty queue) switches it on again: two
    // switch-ons of every stream mean no thread waits there any more.
    EXPECT_TRUE(waitUntilPumping([&] { return mediaStartsOfEachStream(*r->scripted, fields.streams) >= 2; }));
    return r;
}

int flags(const QString &sn)
{
    return IPCHelper::getDeviceFlags(sn);
}

class LiveCellActions : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { helpertest::ensureApp(); }
    void TearDown() override
    {
        for (const QSharedPointer<WyvNetDevice> &dev : IPCHelper::getAllDevices()) {
            IPCHelper::removeAddedDevice(dev->serialNumber());
        }
    }
};

TEST_F(LiveCellActions, VoiceOverOwnIntercomReleasesItFirstAndWarns)
{
    const auto r = running(QStringLiteral("SN-AUDIO-1"));
    OpenCell &cell = *r->cell;
    ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_TALK), 0);
    EXPECT_EQ(flags(r->sn) & (DEV_FLAG_TALK | DEV_FLAG_VOICE), DEV_FLAG_TALK);
    EXPECT_EQ(cell.opTipStates, (std::vector<char>{0, 0, 1}));
    ASSERT_TRUE(r->scripted->waitForCalls(Slot::StartTalk, 1));

    std::vector<ostrel_test::Box> boxes;
    bool talkStoppedWhileShown = false;
    int flagsWhenShown = -1;
    ostrel_test::BoxAnswerer answerer([&](const ostrel_test::Box &box) {
        boxes.push_back(box);
        // The view hands the stop to its audio thread: it reaches the device
        // while the box is open only when it was asked for before the box.
        talkStoppedWhileShown = r->scripted->waitForCalls(Slot::StopTalk, 1);
        flagsWhenShown = flags(r->sn);
        return QMessageBox::Yes;
    });
    ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_VOICE), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.at(0).title, QStringLiteral("Alert"));
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("The intercom and the voice cannot be turned on at the same time"));
    EXPECT_TRUE(talkStoppedWhileShown) << "the intercom was released before the box";
    EXPECT_EQ(flagsWhenShown & (DEV_FLAG_TALK | DEV_FLAG_VOICE), DEV_FLAG_VOICE) << "voice already on";
    EXPECT_EQ(cell.opTipStates, (std::vector<char>{0, 1, 0}));

    // Voice off stops talk too and clears both tips, but only its own flag.
    IPCHelper::setDeviceFlags(r->sn, DEV_FLAG_TALK);
    ASSERT_EQ(cell.handleMenuAction(FrmVideoWidget::ACT_VOICE), 0);
    EXPECT_EQ(flags(r->sn) & (DEV_FLAG_TALK | DEV_FLAG_VOICE), DEV_FLAG_TALK);
    EXPECT_EQ(cell.opTipStates, (std::vector<char>{0, 0, 0}));
}

TEST_F(LiveCellActions, TalkRefusalsUndoTheAudioWithANotice)
{
    struct Row {
        WyvRetError answer;
        const char *notice;
    };
    const Row rows[] = {{static_cast<WyvRetError>(16), "The intercom device is busy"},
                        {static_cast<WyvRetError>(7), "Turn on intercom fail"}};
    for (const Row &row : rows) {
        const auto r = running(QStringLiteral("SN-TALK-") + QString::number(int(row.answer)));
        r->scripted->script(Slot::StartTalk, {row.answer});
        IPCHelper::setDeviceFlags(r->sn, DEV_FLAG_VOICE);
        IPCHelper::clearDeviceFlags(r->sn, DEV_FLAG_VOICE);
        ASSERT_EQ(r->cell->handleMenuAction(FrmVideoWidget::ACT_TALK), 0);
        ASSERT_TRUE(waitUntilPumping([&] { return (flags(r->sn) & DEV_FLAG_TALK) == 0; })) << row.notice;
        EXPECT_EQ(r->cell->opTipStates, (std::vector<char>{0, 0, 0}));
        EXPECT_TRUE(waitUntilPumping([&] { return splashShows(QString::fromUtf8(row.notice)); })) << row.notice;
        r->cell->stop();
    }
}

TEST_F(LiveCellActions, AReleaseForAnotherSerialChangesNothing)
{
    const auto r = running(QStringLiteral("SN-AUDIO-2"));
    ASSERT_EQ(r->cell->handleMenuAction(FrmVideoWidget::ACT_VOICE), 0);
    r->cell->slot_releaseAudioDevice(QStringLiteral("SN-SOMEONE-ELSE"));
    EXPECT_NE(flags(r->sn) & DEV_FLAG_VOICE, 0);
    EXPECT_EQ(r->cell->opTipStates, (std::vector<char>{0, 1, 0}));
    r->cell->slot_releaseAudioDevice(r->sn);
    EXPECT_EQ(flags(r->sn) & DEV_FLAG_VOICE, 0);
    EXPECT_EQ(r->cell->opTipStates, (std::vector<char>{0, 0, 0}));
}

TEST_F(LiveCellActions, SyncTimeAndTheWebPageOfAnIPv4Device)
{
    helpertest::UrlCatcher catcher(QStringLiteral("http"));
    std::vector<QString> syncs;
    QObject guard;
    QObject::connect(IPCEvent::Instance(), &IPCEvent::sig_sendCommand2, &guard,
                     [&](SetupCommand cmd, QVariant sn, QVariant, QVariant) {
                         if (cmd == CMD_SYNC_TIME) {
                             syncs.push_back(sn.toString());
                         }
                     });
    const auto r = running(QStringLiteral("SN-WEB-1"));
    EXPECT_EQ(r->cell->handleMenuAction(FrmVideoWidget::ACT_SYNC_TIME), 0);
    EXPECT_EQ(syncs, std::vector<QString>{r->sn});
    EXPECT_EQ(r->cell->handleMenuAction(FrmVideoWidget::ACT_REMOTE_CONFIG), 0);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.at(0).toString(), QStringLiteral("http://127.0.0.7:80/view/login.html"));

    // The device changes its address to a host name: no browser call, one line.
    WyvDevSrchUserData record = r->handle->getUserData();
    qstrncpy(record.address, "evil.example", sizeof record.address);
    r->handle->setUserData(record);
    const int before = capturedLog()->count(QStringLiteral("remote config refused"));
    EXPECT_EQ(r->cell->handleMenuAction(FrmVideoWidget::ACT_REMOTE_CONFIG), -1);
    EXPECT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(capturedLog()->count(QStringLiteral("remote config refused")) - before, 1);
}

}  // namespace
