// The live grid's once-a-second connection check over cells of scripted
// devices whose statuses the tests set in the run-state table.
#include "frmvideopanel_testing.h"

namespace gridpanel_test {
namespace {

// ---- the connection check ----

TEST_F(GridPanel, CheckStopsCellsOfDevicesThatWentAway)
{
    // Each row pairs the state set up before a tick with the text its cell must show afterwards.
    // The two cloud rows share AbnormalDisconnect and login 1, so the offline flag alone decides
    // between DeviceOffline and AbnormalDisconnect. The value 977 matches no known status and
    // falls back to Connecting.
    struct Row {
        const char *name;
        WyvChannelStatus status;
        int login;
        bool cloudOffline;
        QString text;
    } rows[] = {
        {"auth", AuthFail, 0, false, QStringLiteral("AuthFail")},
        {"timeout", ConnectTimeout, 0, false, QStringLiteral("ConnectTimeout")},
        {"outside the table", static_cast<WyvChannelStatus>(977), 0, false, QStringLiteral("Connecting")},
        {"cloud offline", AbnormalDisconnect, 1, true, QStringLiteral("DeviceOffline")},
        {"cloud online", AbnormalDisconnect, 1, false, QStringLiteral("AbnormalDisconnect")},
    };
    // Serves as both serial suffix and cell position, so every row works on a device and a cell
    // that no earlier row has touched.
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString sn = QStringLiteral("SN-GONE-%1").arg(n);
        const Device &d = playing(sn, n);
        // Login method and cloud flag outlive the row, so both are set before the tick that reads
        // them and put back at the end of the loop body.
        AppData::LoginMethod = row.login;
        IPCHelper::setCloudDeviceOffline(sn, row.cloudOffline);
        IPCHelper::setDeviceConnectStatus(sn, row.status);
        // A fresh recorder per row, so the expected count of 1 covers this tick alone.
        HubRecorder hub;
        panel->slot_checkWidgetConnectStatusTimeout();
        EXPECT_EQ(hub.statusRequests, 1);
        EXPECT_FALSE(panel->at(n)->isRunning());
        EXPECT_EQ(panel->at(n)->serialNumber(), sn) << "stays bound, to be reopened";
        EXPECT_EQ(CellState::osdText(panel->at(n)), row.text);
        AppData::LoginMethod = 0;
        IPCHelper::setCloudDeviceOffline(sn, false);
        EXPECT_TRUE(d.handle);
        ++n;
    }
}

TEST_F(GridPanel, CheckResumesRecordingOfPlayingCells)
{
    const Device &a = playing(QStringLiteral("SN-REC"), 0);
    // Two separate records: the database entry says recording is wanted, DEV_FLAG_RECORD says it
    // is running. The tick has to bring the second in line with the first.
    IPCHelper::setDeviceRecordInDb(a.sn, true);
    // The flag must start out clear, or the wait below could succeed without the tick having done
    // anything.
    ASSERT_EQ(IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_RECORD, 0);
    panel->slot_checkWidgetConnectStatusTimeout();
    EXPECT_EQ(IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_RECORD, 0) << "queued, not at once";
    EXPECT_TRUE(waitUntilPumping([&] { return (IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_RECORD) != 0; }));
    EXPECT_TRUE(panel->at(0)->isRunning());

    // Without the stored flag nothing is recorded.
    const Device &b = playing(QStringLiteral("SN-NOREC"), 1);
    // This tick also finds SN-REC still recording. The event loop then runs once, so a start
    // queued by mistake for SN-NOREC would get its chance before the flag is read.
    panel->slot_checkWidgetConnectStatusTimeout();
    QCoreApplication::processEvents();
    EXPECT_EQ(IPCHelper::getDeviceFlags(b.sn) & DEV_FLAG_RECORD, 0);
    // Unlike the start, the stop takes effect within the call, so the flag is read without
    // pumping.
    panel->onStopRecord(a.sn);
    EXPECT_EQ(IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_RECORD, 0);
}

TEST_F(GridPanel, CheckReopensCellsOfDevicesThatCameBack)
{
    const Device &a = playing(QStringLiteral("SN-BACK"), 0);
    // Only the run-state table changes here; the tick acts on that table, and the scripted device
    // itself is left alone.
    IPCHelper::setDeviceConnectStatus(a.sn, MasterDisconnect);
    panel->slot_checkWidgetConnectStatusTimeout();
    ASSERT_FALSE(panel->at(0)->isRunning());
    ASSERT_EQ(IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_PREVIEW, 0);

    IPCHelper::setDeviceRecordInDb(a.sn, true);
    IPCHelper::setDeviceConnectStatus(a.sn, ConnectSucceed);
    // Taken before the tick, so that the wait demands a new media start from the device as well as
    // a cell that reports itself running.
    const int startsBefore = a.scripted->count(Slot::MediaStart);
    panel->slot_checkWidgetConnectStatusTimeout();
    EXPECT_TRUE(waitUntilPumping([&] {
        return panel->at(0)->isRunning() && a.scripted->count(Slot::MediaStart) > startsBefore;
    }));
    EXPECT_TRUE(waitUntilPumping([&] { return (IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_RECORD) != 0; }))
        << "recording resumed after the reopen";
}

TEST_F(GridPanel, CheckStopsCellsWhoseViewsEndedAndReopensThemOnALaterTick)
{
    const Device &a = playing(QStringLiteral("SN-ENDED"), 0);
    FrmVideoWidget *cell = panel->at(0);
    // The device's own link drops while the upkeep still has it connected:
    // the views end on read errors and the cell keeps its preview flag.
    a.scripted->setConnectStatus(MasterDisconnect);
    // No tick has run yet: the cell stops by itself once its views fail. That leaves a stopped
    // cell with its preview flag still set, the mismatch this case is about.
    ASSERT_TRUE(waitUntilPumping([&] { return !cell->isRunning(); }));
    ASSERT_NE(IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_PREVIEW, 0);
    IPCHelper::setDeviceRecordInDb(a.sn, true);

    // The device is reachable again before the first tick, so a cell that stays closed on that
    // tick is held back by the check and not by a dead link.
    a.scripted->connectAs(QStringLiteral("127.0.0.7"));
    const int startsBefore = a.scripted->count(Slot::MediaStart);
    panel->slot_checkWidgetConnectStatusTimeout();
    EXPECT_EQ(IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_PREVIEW, 0) << "stopped";
    EXPECT_FALSE(cell->isRunning());
    EXPECT_EQ(cell->serialNumber(), a.sn);
    EXPECT_EQ(a.scripted->count(Slot::MediaStart), startsBefore) << "not reopened on the same tick";

    // The first tick cleared the preview flag, so this one meets an ordinary closed cell of a
    // connected device and opens it.
    panel->slot_checkWidgetConnectStatusTimeout();
    EXPECT_TRUE(waitUntilPumping(
        [&] { return cell->isRunning() && a.scripted->count(Slot::MediaStart) > startsBefore; }));
    EXPECT_TRUE(waitUntilPumping([&] { return (IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_RECORD) != 0; }))
        << "recording resumed after the reopen";
}

TEST_F(GridPanel, CheckStopsCellsWithTooManyViewers)
{
    const Device &a = add(QStringLiteral("SN-CROWD"));
    // Scripted before the preview starts, because the very first media start must already get this
    // answer.
    a.scripted->setDefault(Slot::MediaStart, ConnLimitReached);
    panel->onStartPreviewDevice(a.sn, 1, 0);
    FrmVideoWidget *cell = panel->at(0);
    // The tick must find all three conditions at once: a cell still counted as running, its open
    // timed out, and the viewer limit reported.
    ASSERT_TRUE(waitUntilPumping(
        [&] { return cell->isRunning() && cell->isOpenStreamTimeout() && cell->isStreamExceedMax(); }));
    panel->slot_checkWidgetConnectStatusTimeout();
    EXPECT_FALSE(cell->isRunning());
    EXPECT_EQ(CellState::osdText(cell), QStringLiteral("The number of viewers exceeds the maximum limit"));
}

TEST_F(GridPanel, CheckShowsOpenFailures)
{
    // The second argument makes the device unreachable, so the start below binds the cell without
    // running it. The error text is written by the tick, not by the failed start.
    const Device &down = add(QStringLiteral("SN-FAIL"), false);
    panel->onStartPreviewDevice(down.sn, 1, 0);
    ASSERT_FALSE(panel->at(0)->isRunning());
    panel->slot_checkWidgetConnectStatusTimeout();
    EXPECT_EQ(CellState::osdText(panel->at(0)), QStringLiteral("OpenVideoFail"));
    EXPECT_EQ(panel->at(0)->serialNumber(), down.sn);

    // Once the device's own link is up, a later tick opens the cell.
    down.scripted->connectAs(QStringLiteral("127.0.0.7"));
    panel->slot_checkWidgetConnectStatusTimeout();
    EXPECT_TRUE(waitPlaying(panel->at(0), down));
}

}  // namespace
}  // namespace gridpanel_test
