// The PTZ path end to end: the PTZ panel's pad and preset row, the device
// tree's routing and the setup worker, against the fake Drevik camera over
// the real libdrevik. libdrevik is process-wide: one camera for the program.
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/appdata.h"
#include "cameras/drevikcamerarig.h"
#include "db/userdbv2.h"
#include "frmdevicetree_testing.h"
#include "gaugecloud4.h"
#include "support/datahome.h"
#include "support/setupworkerharness.h"
#include "tarvlog/captureappender.h"
#include "testgui/helpertest.h"
#include "ui/frmpreview/frmdevicetree.h"
#include "ui/frmpreview/frmipcptz.h"

// Q_INIT_RESOURCE declares the resource's init function where it is expanded, so this function
// stays outside the unnamed namespace below; inside it the name would not link.
static void initClientResources()
{
    Q_INIT_RESOURCE(ostrel);
}

namespace {

using devtree_test::flushQueued;
using Requests = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t kPtzBase = 0x101A1000;
// A command reaches the camera as kPtzBase plus its number. A preset call is command 18, or 0x12,
// which gives 0x101A1012.
constexpr uint32_t kPresetCall = kPtzBase + 0x12;
const QString kSn = QStringLiteral("SN-PTZ-CAM");

// The rig and the data home are made once and shared by the suite's tests, while the tree, the
// panel, the worker harness and the database directory are new for each test. The camera's request
// list therefore carries over between tests, and `before` marks where the current one starts.
class PtzCamera : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        helpertest::ensureApp();
        initClientResources();
        data = new QTemporaryDir;
        ostrel_test::useDataHome(data->path());
        rig = new meltra_test::DrevikCameraRig(meltra_test::DrevikCameraStream{});
    }
    static void TearDownTestSuite()
    {
        delete rig;
        rig = nullptr;
        delete data;
        data = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(rig->facade().isNull()) << "the device did not log in to the camera";
        AppData::LoginMethod = 0;
        ASSERT_TRUE(UserDBV2::Instance()->open(dir.filePath(QStringLiteral("user_admin.db"))));
        WyvDevSrchUserData record = rig->facade()->getUserData();
        std::strncpy(record.serialNo, kSn.toLatin1().constData(), sizeof record.serialNo - 1);
        rig->facade()->setUserData(record);
        rig->facade()->setAlias(QStringLiteral("Dome"));
        ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, rig->facade()));
        // Without the connected status the tree would answer a pad press with a tip and send no
        // command.
        IPCHelper::setDeviceConnectStatus(kSn, ConnectSucceed);

        auto *layout = new QHBoxLayout(&window);
        tree = new FrmDeviceTree;
        panel = new FrmIpcPtz;
        // The layout hands both widgets to the window, which deletes them when the fixture goes,
        // so TearDown must not delete them.
        layout->addWidget(tree);
        layout->addWidget(panel);
        window.resize(640, 480);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        panel->findChild<QPushButton *>(QStringLiteral("btnFold"))->click();
        emit IPCEvent::Instance()->sig_addGroup(QStringLiteral("Default"));
        emit IPCEvent::Instance()->sig_addDevice(QStringLiteral("Default"), kSn);
        before = rig->requests().size();
    }

    void TearDown() override
    {
        // The worker stops before the device leaves the table and the database closes, so no
        // command runs while these are being undone.
        harness.stop();
        IPCHelper::removeDevice(DEV_LIST_ADDED, kSn);
        IPCHelper::setDeviceConnectStatus(kSn, Connecting);
        UserDBV2::Instance()->close();
        AppData::setGroups({});
    }

    QTreeWidget *view() const { return tree->findChild<QTreeWidget *>(QStringLiteral("treeWidget")); }

    void select(QTreeWidgetItem *item)
    {
        const QPoint at = view()->visualItemRect(item).center();
        QTest::mousePress(view()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_EQ(view()->currentItem(), item);
    }

    // Holds the pad's top sector and lets it go, as a user does.
    void holdPadTop()
    {
        auto *pad = panel->findChild<GaugeCloud4 *>(QStringLiteral("gaugeCloud"));
        // The press lands 31% of the shorter side above the centre. For a 150 by 150 pad the
        // centre is (74, 74), the offset int(46.5) = 46, and the press is at (74, 28).
        const QPoint centre(pad->width() / 2 - 1, pad->height() / 2 - 1);
        const QPoint top = centre - QPoint(0, int(qMin(pad->width(), pad->height()) * 0.31));
        QMouseEvent move(QEvent::MouseMove, top, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pad, &move);
        QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, top);
        // repaint() paints at once; update() would only schedule the paint, and the release could
        // then come before the press was reported.
        pad->repaint();  // the press is reported from the paint pass
        QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, top);
    }

    // Every command the tree was given has reached the worker and run.
    void settle()
    {
        // The order matters: the pad's signals wait in the tree's event queue, and the worker has
        // nothing to run until the tree has handled them. Draining first could find the worker
        // idle and return too early.
        ASSERT_TRUE(flushQueued(tree));
        ASSERT_TRUE(harness.drain());
    }

    Requests newRequests() const
    {
        const Requests all = rig->requests();
        return Requests(all.begin() + std::ptrdiff_t(before), all.end());
    }

    static meltra_test::DrevikCameraRig *rig;
    static QTemporaryDir *data;
    QTemporaryDir dir;
    ScopedLogCapture log{{QStringLiteral("main")}};
    ostrel_test::SetupWorkerHarness harness;
    QWidget window;
    FrmDeviceTree *tree = nullptr;
    FrmIpcPtz *panel = nullptr;
    size_t before = 0;
};
meltra_test::DrevikCameraRig *PtzCamera::rig = nullptr;
QTemporaryDir *PtzCamera::data = nullptr;

TEST_F(PtzCamera, ThePadMovesTheCameraUpThenStopsIt)
{
    QTreeWidgetItem *group = tree->getTreeGroupItem(QStringLiteral("Default"), false);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->childCount(), 1);
    select(group->child(0));
    holdPadTop();
    settle();
    // The top sector is position 2, which the tree turns into command 1; the release sends command
    // 0. Both carry 128.
    EXPECT_EQ(newRequests(), (Requests{{kPtzBase + 1, 128}, {kPtzBase + 0, 128}}));
    EXPECT_EQ(log->count(QStringLiteral("err ")), 0);
}

TEST_F(PtzCamera, PresetCallReachesTheCameraWithItsNumber)
{
    select(tree->getTreeGroupItem(QStringLiteral("Default"), false)->child(0));
    // The combo box counts from 0 and presets from 1, so index 255 must arrive as ID 256.
    panel->findChild<QComboBox *>(QStringLiteral("comboPresetPos"))->setCurrentIndex(255);
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("btnCallPresetPos")), Qt::LeftButton);
    settle();
    const Requests got = newRequests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, kPresetCall);
    const std::vector<std::string> payloads = rig->requestPayloads();
    ASSERT_EQ(payloads.size(), rig->requests().size());
    EXPECT_NE(payloads.back().find("\"ID\":256"), std::string::npos) << payloads.back();
}

TEST_F(PtzCamera, AGroupsStopIsRefusedByTheWorker)
{
    select(tree->getTreeGroupItem(QStringLiteral("Default"), false));
    holdPadTop();
    settle();
    // The tree refuses the press itself, since a group is no device, but passes the release on
    // with an empty serial number. The worker finds no device for it and logs once; the two spaces
    // in the message enclose that empty serial.
    EXPECT_TRUE(newRequests().empty());
    EXPECT_EQ(log->count(QStringLiteral("(istuwk)  not find")), 1);
}

}  // namespace
