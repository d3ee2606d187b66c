// The live grid panel offscreen over scripted devices in the device tables
// and a real per-user database file: the cells and the form, paging over
// every layout, placement and removal, drag and drop, drops from the tree,
// enlarging a cell, the connection check, reconnects and rendering on and
// off. A child run on Xvfb grabs a 16-cell page of scripted streams.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "app/appdata.h"
#include "app/appevent.h"
#include "db/userdbv2.h"
#include "fake_media/media_source.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "meltra.h"
#include "quisplash.h"
#include "scripted_device/scripteddevice.h"
#include "support/capturedlog.h"
#include "support/datahome.h"
#include "support/devicehandles.h"
#include "testgui/helpertest.h"
#include "testgui/pixel_checks.h"
#include "testgui/xvfbchild.h"
#include "testsupport/wait_qt.h"
#include "ui/frmpreview/frmvideopanel.h"
#include "ui/frmpreview/frmvideopaneltool.h"
#include "videobox.h"

static void loadClientResources()
{
    Q_INIT_RESOURCE(ostrel);
}

namespace {

using ostrel::testsupport::waitUntilPumping;
using Slot = ScriptedDevice::Slot;

class PanelApp : public ::testing::Environment
{
public:
    void SetUp() override
    {
        helpertest::ensureApp();
        loadClientResources();
        Meltra::init();
        data = std::make_unique<QTemporaryDir>();
        ostrel_test::useDataHome(data->filePath(QStringLiteral("home")));
        ASSERT_TRUE(UserDBV2::Instance()->open(data->filePath(QStringLiteral("user_admin.db"))));
        SystemConfig config = AppData::systemConfig();
        config.path.RecordPath = data->filePath(QStringLiteral("records"));
        AppData::setSystemConfig(config);
    }
    void TearDown() override
    {
        UserDBV2::Instance()->close();
        Meltra::release();
    }

private:
    std::unique_ptr<QTemporaryDir> data;
};
::testing::Environment *const panelApp = ::testing::AddGlobalTestEnvironment(new PanelApp);

class OpenPanel : public FrmVideoPanel
{
public:
    using FrmVideoPanel::FrmVideoPanel;
    using FrmVideoPanel::checkStatusTimer;
    using FrmVideoPanel::currentWidget;
    using FrmVideoPanel::dragPixmap;
    using FrmVideoPanel::dragging;
    using FrmVideoPanel::isMaximized;
    using FrmVideoPanel::isPatrolling;
    using FrmVideoPanel::mousePressed;
    using FrmVideoPanel::moveVideoWidgetToEnd;
    using FrmVideoPanel::panelToolBar;
    using FrmVideoPanel::patrolDevices;
    using FrmVideoPanel::videoBox;
    using FrmVideoPanel::videoWidgets;

    FrmVideoWidget *at(int position) const { return videoWidgets.at(position); }
    int position(const FrmVideoWidget *wgt) const { return positionOf(wgt); }
};

// What the tests read of a cell.
struct CellState : FrmVideoWidget {
    static QString osdText(const FrmVideoWidget *cell)
    {
        const QList<OsdInfo> &items = cell->*(&CellState::osdItems);
        return items.isEmpty() ? QString() : items.constLast().text;
    }
    static bool previewShown(const FrmVideoWidget *cell) { return cell->*(&CellState::previewVisible); }
};

struct Device {
    QSharedPointer<WyvNetDevice> handle;
    ScriptedDevice *scripted = nullptr;
    QString sn;
};

// A scripted device in the added table and the row cache, connected in the
// run-state table; unreachable leaves the device's own link down, so a cell
// cannot start it.
Device addDevice(const QString &sn, bool reachable = true)
{
    ostrel_test::DeviceFields fields;
    fields.sn = sn;
    fields.cmdProtocol = ProtoDrevik;
    Device d;
    d.sn = sn;
    d.handle = ostrel_test::makeDevice(fields);
    d.scripted = d.handle->device().dynamicCast<ScriptedDevice>().data();
    if (reachable) {
        d.scripted->connectAs(QStringLiteral("127.0.0.7"));
    }
    d.scripted->setTransport(TransDrevik);
    for (Slot slot : {Slot::MediaStart, Slot::MediaStop, Slot::RequestVideoIFrame}) {
        d.scripted->setDefault(slot, Success);
    }
    IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, d.handle);
    IPCHelper::addDeviceToDb(d.handle);
    IPCHelper::setDeviceConnectStatus(sn, ConnectSucceed);
    return d;
}

// The preview window id the database file holds; -2 without a row.
int storedWindow(const QString &sn)
{
    QList<DbDevice> rows;
    EXPECT_TRUE(UserDBV2::Instance()->getDevices(rows));
    for (const DbDevice &row : rows) {
        if (row.basic.SN == sn) {
            return row.opState.InPreview ? row.opState.PreviewWindowId : -1;
        }
    }
    return -2;
}

// The cell's views run and the device saw a stream start: a view stopped
// while its thread still starts the stream can block in the video library.
bool waitPlaying(const FrmVideoWidget *cell, const Device &d)
{
    return waitUntilPumping([&] { return cell->isRunning() && d.scripted->count(Slot::MediaStart) >= 1; });
}

int logged(const QString &text, Logger::LogLevel level)
{
    return capturedLog()->count(QStringLiteral("(frmvdpn) ") + text, level);
}

// Lines whose whole message is the tag and `text`.
int loggedExactly(const QString &text, Logger::LogLevel level)
{
    int n = 0;
    for (const CapturedLine &line : capturedLog()->lines()) {
        if (line.level == level && line.message.trimmed() == (QStringLiteral("(frmvdpn) ") + text).trimmed()) {
            ++n;
        }
    }
    return n;
}

struct Request {
    QString sn;
    int a;
    int b;
    bool operator==(const Request &o) const { return sn == o.sn && a == o.a && b == o.b; }
};

void PrintTo(const Request &r, std::ostream *os)
{
    *os << "{" << r.sn.toStdString() << ", " << r.a << ", " << r.b << "}";
}

// The requests the panel sends on the hub, in order.
class HubRecorder : public QObject
{
public:
    HubRecorder()
    {
        connect(IPCEvent::Instance(), &IPCEvent::sig_startPreviewDevice, this,
                [this](QString sn, int method, int id) { starts.push_back({sn, method, id}); });
        connect(IPCEvent::Instance(), &IPCEvent::sig_stopPreviewDevice, this,
                [this](QString sn, bool completely, bool patrol) { stops.push_back({sn, completely, patrol}); });
        connect(IPCEvent::Instance(), &IPCEvent::sig_updateDevicesStatus, this, [this] { ++statusRequests; });
        connect(AppEvent::Instance(), &AppEvent::sig_updatePageNumber, this,
                [this](int page, int pages) { events.push_back({QStringLiteral("page"), page, pages}); });
        connect(AppEvent::Instance(), &AppEvent::sig_changeVideoPanel, this,
                [this](int type, int index) { events.push_back({QStringLiteral("panel"), type, index}); });
        connect(AppEvent::Instance(), &AppEvent::sig_videoWidgetFocusIn, this,
                [this](QString sn) { focusIns.push_back(sn); });
    }

    std::vector<Request> starts;
    std::vector<Request> stops;
    std::vector<Request> events;
    std::vector<QString> focusIns;
    int statusRequests = 0;
};

const int kLayouts[] = {1, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64};

QString firstPageKey(int count)
{
    return count == 1 ? QStringLiteral("0_1") : QStringLiteral("1_%1").arg(count);
}

class GridPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        capturedLog()->clear();
        AppData::LoginMethod = 0;
        AppData::LayoutCount = 16;
        AppData::LayoutFirst = 1;
        AppData::CurrentPage = 1;
        BackupRecovery backup = AppData::backupRecovery();
        backup.globalVideo.VideoType = QStringLiteral("1_16");
        AppData::setBackupRecovery(backup);
        panel = std::make_unique<OpenPanel>();
        // The cases drive the check themselves.
        panel->checkStatusTimer->stop();
        panel->resize(800, 640);
        panel->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        panel->closeAllVideo();
        panel.reset();
        QCoreApplication::processEvents();
        for (const Device &d : devices) {
            IPCHelper::removeAddedDevice(d.sn);
            IPCHelper::removeDeviceFromDb(d.sn);
            IPCHelper::clearDeviceFlags(d.sn, 0xff);
            IPCHelper::setDeviceConnectStatus(d.sn, static_cast<WyvChannelStatus>(0));
        }
        AppData::LoginMethod = 0;
    }

    const Device &add(const QString &sn, bool reachable = true)
    {
        devices.push_back(addDevice(sn, reachable));
        return devices.back();
    }

    // The device playing at a position, placed as the tree's drops do.
    const Device &playing(const QString &sn, int position)
    {
        const Device &d = add(sn);
        panel->onStartPreviewDevice(sn, 1, position);
        EXPECT_TRUE(waitPlaying(panel->at(position), d)) << sn.toStdString();
        return d;
    }

    std::vector<int> visiblePositions() const
    {
        std::vector<int> out;
        for (int i = 0; i < panel->videoWidgets.size(); ++i) {
            if (panel->at(i)->isVisible()) {
                out.push_back(i);
            }
        }
        return out;
    }

    std::unique_ptr<OpenPanel> panel;
    std::deque<Device> devices;
};

std::vector<int> range(int first, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(first + i);
    }
    return out;
}

// ---- the form and the cells ----

TEST_F(GridPanel, MakesItsFormAnd128CellsInGridOrder)
{
    EXPECT_EQ(panel->objectName(), QStringLiteral("FrmVideoPanelClass"));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("FrmVideoPanel"));
    EXPECT_EQ(panel->property("form").toString(), QStringLiteral("context"));
    auto *inner = panel->findChild<QWidget *>(QStringLiteral("widget"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->property("class").toString(), QStringLiteral("videoPanel"));
    auto *grid = panel->findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->spacing(), 1);

    ASSERT_EQ(panel->videoWidgets.size(), 128);
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(panel->at(i)->objectName(), QStringLiteral("ch%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    }
    EXPECT_EQ(panel->dragPixmap.size(), QSize(20, 20));
    EXPECT_TRUE(panel->checkStatusTimer->interval() == 1000);

    // The tool bar sits under the grid at its fixed height.
    ASSERT_NE(panel->panelToolBar, nullptr);
    EXPECT_EQ(panel->panelToolBar->height(), AppData::PanelToolBarHeight);
    EXPECT_EQ(panel->panelToolBar->minimumHeight(), 40);
    EXPECT_EQ(panel->panelToolBar->maximumHeight(), 40);
    EXPECT_GE(panel->panelToolBar->y(), panel->at(15)->geometry().bottom());
    EXPECT_EQ(visiblePositions(), range(0, 16)) << "the stored key's page";
}

TEST_F(GridPanel, TheCheckTimerRunsFromTheStart)
{
    OpenPanel fresh;
    HubRecorder hub;
    EXPECT_TRUE(fresh.checkStatusTimer->isActive());
    EXPECT_TRUE(waitUntilPumping([&] { return hub.statusRequests >= 2; }));
}

TEST_F(GridPanel, ToolBarFormHasItsNamesSizesTipsAndIcons)
{
    FrmVideoPanelTool bar;
    EXPECT_EQ(bar.objectName(), QStringLiteral("FrmVideoPanelToolClass"));
    EXPECT_EQ(bar.property("class").toString(), QStringLiteral("panelTool"));
    EXPECT_TRUE(bar.testAttribute(Qt::WA_StyledBackground));
    struct Row {
        const char *name;
        QString tip;
        QSize size;
        QSize icon;
    } rows[] = {
        {"btnFull", QStringLiteral("FullScreen"), {35, 35}, {23, 23}},
        {"btnCustomDisplay", QStringLiteral("Custom Display"), {35, 35}, {23, 23}},
        {"btnPavedDisplay", QStringLiteral("Paved Display"), {35, 35}, {23, 23}},
        {"btnStop", QStringLiteral("Stop All"), {35, 35}, {23, 23}},
        {"btnStartPatrol", QStringLiteral("Start Patrol"), {35, 35}, {23, 23}},
        {"btnStopPatrol", QStringLiteral("Stop Patrol"), {35, 35}, {23, 23}},
        {"btnPagePrev", QStringLiteral("Previous Page"), {30, 30}, {20, 20}},
        {"btnPageNext", QStringLiteral("Next Page"), {30, 30}, {20, 20}},
        {"btnChannel_1", QString(), {35, 35}, {20, 20}},
        {"btnChannel_9", QString(), {35, 35}, {20, 20}},
        {"btnChannel_64", QString(), {35, 35}, {20, 20}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto *button = bar.findChild<QPushButton *>(QLatin1String(row.name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), row.tip);
        EXPECT_EQ(button->minimumSize(), row.size);
        EXPECT_EQ(button->maximumSize(), row.size);
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_EQ(button->iconSize(), row.icon);
        EXPECT_FALSE(button->icon().pixmap(row.icon).toImage().isNull());
        // Our own pictures: something is drawn, not a transparent stand-in.
        const QImage picture = button->icon().pixmap(row.icon).toImage();
        bool drawn = false;
        for (int y = 0; y < picture.height() && !drawn; ++y) {
            for (int x = 0; x < picture.width() && !drawn; ++x) {
                drawn = qAlpha(picture.pixel(x, y)) > 0;
            }
        }
        EXPECT_TRUE(drawn);
    }
    EXPECT_EQ(bar.findChildren<QPushButton *>().size(), 8 + 12);
    auto *groups = bar.findChild<QComboBox *>(QStringLiteral("comboBoxGroups"));
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->minimumSize(), QSize(150, 30));
    auto *page = bar.findChild<QLabel *>(QStringLiteral("labelPage"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->minimumSize(), QSize(40, 30));
    EXPECT_EQ(page->alignment(), Qt::AlignCenter);
    for (const char *layout : {"horizontalLayout_4", "horizontalLayout_3", "horizontalLayout_2", "horizontalLayout"}) {
        EXPECT_NE(bar.findChild<QLayout *>(QLatin1String(layout)), nullptr) << layout;
    }
    EXPECT_EQ(bar.findChild<QLayout *>(QStringLiteral("horizontalLayout_4"))->spacing(), 3);
    EXPECT_EQ(bar.findChild<QLayout *>(QStringLiteral("horizontalLayout_2"))->spacing(), 1);
}

// ---- layouts and pages ----

TEST_F(GridPanel, PagesOfEveryLayoutWrapBothWays)
{
    struct Row {
        int count;
        int pages;
        int lastStart;  // 1-based position of the last page's first window
    } rows[] = {
        {1, 64, 64}, {4, 16, 61}, {6, 11, 61}, {8, 8, 57}, {9, 8, 64}, {10, 7, 61},
        {13, 5, 53}, {16, 4, 49}, {25, 3, 51}, {36, 2, 37}, {49, 2, 50}, {64, 1, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.count);
        HubRecorder hub;
        panel->onChangeVideoPanelClicked(firstPageKey(row.count), row.count, 0);
        ASSERT_EQ(hub.events.size(), 2u);
        EXPECT_EQ(hub.events.at(0), (Request{QStringLiteral("page"), 1, row.pages}));

        hub.events.clear();
        panel->onVideoPagePrev();
        EXPECT_EQ(AppData::CurrentPage, row.lastStart) << "previous before the first page";
        ASSERT_EQ(hub.events.size(), 2u);
        EXPECT_EQ(hub.events.at(0), (Request{QStringLiteral("page"), row.pages, row.pages}));
        EXPECT_EQ(hub.events.at(1), (Request{QStringLiteral("panel"), row.count, row.lastStart - 1}));
        // Every page is full, with cells beyond position 63 on a short last page.
        EXPECT_EQ(visiblePositions(), range(row.lastStart - 1, row.count));

        hub.events.clear();
        panel->onVideoPageNext();
        EXPECT_EQ(AppData::CurrentPage, 1) << "next after the last page";
        EXPECT_EQ(hub.events.at(0), (Request{QStringLiteral("page"), 1, row.pages}));

        // Forward through all pages: starts 1, 1 + n, ... up to the last.
        int steps = 0;
        do {
            panel->onVideoPageNext();
            ++steps;
            if (AppData::CurrentPage != 1) {
                EXPECT_EQ((AppData::CurrentPage - 1) % row.count, 0);
            }
        } while (AppData::CurrentPage != 1 && steps <= 64);
        EXPECT_EQ(steps, row.pages);
    }
}

TEST_F(GridPanel, NineWindowsPageThroughTheirEightStarts)
{
    panel->onChangeVideoPanelClicked(QStringLiteral("1_9"), 9, 0);
    std::vector<int> starts{AppData::CurrentPage};
    for (int i = 0; i < 8; ++i) {
        panel->onVideoPageNext();
        starts.push_back(AppData::CurrentPage);
    }
    EXPECT_EQ(starts, (std::vector<int>{1, 10, 19, 28, 37, 46, 55, 64, 1}));
}

TEST_F(GridPanel, LayoutKeysAndCountsNoTableKnowsChangeNothing)
{
    HubRecorder hub;
    for (int count : {0, -3, 7, 65}) {
        panel->onChangeVideoPanelClicked(QStringLiteral("%1_x").arg(count), count, 0);
    }
    EXPECT_TRUE(hub.events.empty());
    EXPECT_EQ(AppData::LayoutCount, 16);
    AppData::LayoutCount = 0;  // as a damaged start-up state would leave it
    panel->onVideoPageNext();
    panel->onVideoPagePrev();
    EXPECT_TRUE(hub.events.empty());
    AppData::LayoutCount = 16;
}

TEST_F(GridPanel, ALayoutChoiceStoresItsFirstKeyAndSetsTheStreamsLater)
{
    const Device &a = playing(QStringLiteral("SN-L0"), 0);
    playing(QStringLiteral("SN-L1"), 1);
    playing(QStringLiteral("SN-L6"), 6);
    AppData::CurrentPage = 17;
    AppData::LayoutFirst = 5;
    HubRecorder hub;
    emit AppEvent::Instance()->sig_changeVideoPanelClicked(QStringLiteral("1_6"), 6, 0);
    EXPECT_EQ(hub.events,
              (std::vector<Request>{{QStringLiteral("page"), 1, 11}, {QStringLiteral("panel"), 6, 0}}));
    EXPECT_EQ(AppData::LayoutCount, 6);
    EXPECT_EQ(AppData::LayoutFirst, 1);
    EXPECT_EQ(AppData::CurrentPage, 1);
    BackupRecovery stored;
    ASSERT_TRUE(UserDBV2::Instance()->getBackupRecovery(stored));
    EXPECT_EQ(stored.globalVideo.VideoType, QStringLiteral("1_6"));
    EXPECT_EQ(visiblePositions(), range(0, 6));

    // Large tiles of the 6-window layout are positions 0 and 6 (mod 6).
    EXPECT_TRUE(waitUntilPumping([&] {
        return panel->at(0)->getStreamType() == WYV_STREAM_MAIN && panel->at(1)->getStreamType() == WYV_STREAM_SUB;
    }));
    EXPECT_EQ(panel->at(6)->getStreamType(), WYV_STREAM_SUB) << "hidden cells keep their stream";
    EXPECT_FALSE(CellState::previewShown(panel->at(6)));

    // Paging stores no key of its own.
    panel->onVideoPageNext();
    ASSERT_TRUE(UserDBV2::Instance()->getBackupRecovery(stored));
    EXPECT_EQ(stored.globalVideo.VideoType, QStringLiteral("1_6"));
    EXPECT_TRUE(waitUntilPumping([&] { return panel->at(6)->getStreamType() == WYV_STREAM_MAIN; }));
    EXPECT_TRUE(CellState::previewShown(panel->at(6)));
    EXPECT_TRUE(a.handle);
}

// ---- placement and removal ----

TEST_F(GridPanel, PlacementByEachMethod)
{
    const Device &a = add(QStringLiteral("SN-P-A"));
    const Device &b = add(QStringLiteral("SN-P-B"));
    const Device &c = add(QStringLiteral("SN-P-C"));

    // Method 2: the first idle cell; the selection moves to the next idle one.
    panel->onStartPreviewDevice(a.sn, 2, -1);
    EXPECT_EQ(panel->at(0)->serialNumber(), a.sn);
    EXPECT_EQ(storedWindow(a.sn), 0);
    EXPECT_EQ(panel->currentWidget, panel->at(1));
    ASSERT_TRUE(waitPlaying(panel->at(0), a));

    // Method 0: the current cell.
    panel->currentWidget = panel->at(5);
    panel->onStartPreviewDevice(b.sn, 0, -1);
    EXPECT_EQ(panel->at(5)->serialNumber(), b.sn);
    EXPECT_EQ(storedWindow(b.sn), 5);
    EXPECT_EQ(panel->currentWidget, panel->at(1));
    ASSERT_TRUE(waitPlaying(panel->at(5), b));

    // A device already shown only gets the focus, whatever the method.
    for (int method : {0, 1, 2}) {
        panel->currentWidget = panel->at(7);
        panel->onStartPreviewDevice(a.sn, method, 3);
        EXPECT_EQ(panel->currentWidget, panel->at(7)) << method;
        EXPECT_EQ(panel->at(3)->hasDevice() || panel->at(7)->hasDevice(), false) << method;
    }

    // Method 1 outside 0 to 63 changes nothing and says so.
    for (int id : {64, -1}) {
        capturedLog()->clear();
        panel->onStartPreviewDevice(c.sn, 1, id);
        EXPECT_EQ(panel->getVideoWidget(c.sn), nullptr);
        EXPECT_EQ(loggedExactly(QString(), Logger::Error), 1) << id;
    }

    // Method 1 at a valid position replaces what the cell shows.
    panel->onStartPreviewDevice(c.sn, 1, 5);
    EXPECT_EQ(panel->at(5)->serialNumber(), c.sn);
    EXPECT_EQ(storedWindow(c.sn), 5);
    EXPECT_EQ(panel->getVideoWidget(b.sn), nullptr);
    ASSERT_TRUE(waitPlaying(panel->at(5), c));

    // Method 0 without a current cell opens nothing but selects the first idle one.
    const Device &d = add(QStringLiteral("SN-P-D"));
    panel->currentWidget = nullptr;
    panel->onStartPreviewDevice(d.sn, 0, -1);
    EXPECT_EQ(panel->getVideoWidget(d.sn), nullptr);
    EXPECT_EQ(panel->currentWidget, panel->at(1));
}

TEST_F(GridPanel, MethodTwoWithEveryCellBusyWarns)
{
    const Device &filler = add(QStringLiteral("SN-FILL"));
    for (int i = 0; i < 64; ++i) {
        panel->at(i)->bind(filler.handle);
    }
    const Device &late = add(QStringLiteral("SN-LATE"));
    panel->onStartPreviewDevice(late.sn, 2, -1);
    EXPECT_EQ(panel->getVideoWidget(late.sn), nullptr);
    EXPECT_EQ(logged(QStringLiteral("get 1st video wgt fail"), Logger::Warning), 1);
    EXPECT_EQ(panel->currentWidget, nullptr) << "no idle cell to select";
    for (int i = 0; i < 64; ++i) {
        panel->at(i)->unbind();
    }
}

TEST_F(GridPanel, AFailedOpenStillStoresThePreview)
{
    const Device &down = add(QStringLiteral("SN-DOWN"), false);
    panel->onStartPreviewDevice(down.sn, 1, 9);
    EXPECT_EQ(panel->at(9)->serialNumber(), down.sn) << "bound, for the check to reopen";
    EXPECT_FALSE(panel->at(9)->isRunning());
    EXPECT_EQ(storedWindow(down.sn), 9);
    EXPECT_EQ(logged(QStringLiteral(" start failed"), Logger::Debug), 1);
}

TEST_F(GridPanel, MethodZeroBeyondPosition63StoresNoWindow)
{
    const Device &d = add(QStringLiteral("SN-BEYOND"));
    IPCHelper::setDevicePreviewInDb(d.sn, true, 12);
    for (int count : {6, 9, 10, 13, 25, 36, 49}) {
        SCOPED_TRACE(count);
        panel->onChangeVideoPanelClicked(firstPageKey(count), count, 0);
        panel->onVideoPagePrev();  // the last page
        const std::vector<int> shown = visiblePositions();
        ASSERT_GT(shown.back(), 63);
        panel->currentWidget = panel->at(shown.back());
        panel->onStartPreviewDevice(d.sn, 0, -1);
        EXPECT_EQ(panel->at(shown.back())->serialNumber(), d.sn);
        EXPECT_EQ(storedWindow(d.sn), -1);
        ASSERT_TRUE(waitPlaying(panel->at(shown.back()), d));
        panel->onStopPreviewDevice(d.sn, false, false);
        IPCHelper::setDevicePreviewInDb(d.sn, true, 12);
    }
}

TEST_F(GridPanel, OpenWidgetDeviceRefusals)
{
    const Device &down = add(QStringLiteral("SN-OPEN-DOWN"), false);
    EXPECT_FALSE(panel->openWidgetDevice(nullptr, down.sn, WYV_STREAM_SUB));
    EXPECT_EQ(logged(QStringLiteral("wgt is null"), Logger::Error), 1);
    EXPECT_FALSE(panel->openWidgetDevice(panel->at(0), QStringLiteral("SN-NOBODY"), WYV_STREAM_SUB));
    EXPECT_EQ(logged(QStringLiteral("SN-NOBODY not find"), Logger::Error), 1);
    EXPECT_FALSE(panel->at(0)->hasDevice());
    EXPECT_FALSE(panel->openWidgetDevice(panel->at(0), down.sn, WYV_STREAM_SUB));
    EXPECT_EQ(logged(QStringLiteral(" start failed"), Logger::Debug), 1);
    EXPECT_EQ(panel->getVideoWidget(QString()), nullptr);
    EXPECT_EQ(logged(QStringLiteral("sn is empty"), Logger::Error), 1);
}

TEST_F(GridPanel, RemovalStopsTheCellAndClearsTheStoredState)
{
    const Device &a = playing(QStringLiteral("SN-RM-A"), 2);
    IPCHelper::setDeviceRecordInDb(a.sn, true);
    panel->patrolDevices = QStringList{a.sn, QStringLiteral("SN-OTHER"), a.sn};
    emit IPCEvent::Instance()->sig_stopPreviewDevice(a.sn, true, true);
    EXPECT_FALSE(panel->at(2)->hasDevice());
    EXPECT_FALSE(panel->at(2)->isRunning());
    EXPECT_EQ(storedWindow(a.sn), -1);
    EXPECT_FALSE(IPCHelper::isDeviceRecordInDb(a.sn));
    EXPECT_EQ(panel->patrolDevices, (QStringList{QStringLiteral("SN-OTHER"), a.sn})) << "first occurrence only";
    EXPECT_EQ(panel->currentWidget, panel->at(0));

    // Also for a device that no cell shows.
    const Device &b = add(QStringLiteral("SN-RM-B"));
    IPCHelper::setDevicePreviewInDb(b.sn, true, 30);
    IPCHelper::setDeviceRecordInDb(b.sn, true);
    panel->onStopPreviewDevice(b.sn, true, true);
    EXPECT_EQ(storedWindow(b.sn), -1);
    EXPECT_FALSE(IPCHelper::isDeviceRecordInDb(b.sn));

    // Without removeCompletely the stored state stays.
    const Device &c = playing(QStringLiteral("SN-RM-C"), 3);
    panel->onStopPreviewDevice(c.sn, false, false);
    EXPECT_FALSE(panel->at(3)->hasDevice());
    EXPECT_EQ(storedWindow(c.sn), 3);

    // A removed device leaves the view as well.
    const Device &d = playing(QStringLiteral("SN-RM-D"), 4);
    emit IPCEvent::Instance()->sig_removeDevice(d.sn);
    EXPECT_FALSE(panel->at(4)->hasDevice());
}

TEST_F(GridPanel, MovingACellToTheEndRenumbersUpTo63)
{
    FrmVideoWidget *moved = panel->at(10);
    FrmVideoWidget *next = panel->at(11);
    FrmVideoWidget *beyond = panel->at(64);
    panel->moveVideoWidgetToEnd(moved);
    EXPECT_EQ(panel->at(127), moved);
    EXPECT_EQ(panel->at(10), next);
    EXPECT_EQ(next->objectName(), QStringLiteral("ch11"));
    EXPECT_EQ(panel->at(62)->objectName(), QStringLiteral("ch63"));
    EXPECT_EQ(panel->at(63), beyond);
    EXPECT_EQ(beyond->objectName(), QStringLiteral("ch64"));
    EXPECT_EQ(panel->at(64)->objectName(), QStringLiteral("ch66")) << "names behind 63 stay";
    EXPECT_EQ(moved->objectName(), QStringLiteral("ch11"));
}

TEST_F(GridPanel, ExchangeSwapsAndStoresBothWindows)
{
    const Device &a = playing(QStringLiteral("SN-EX-A"), 0);
    FrmVideoWidget *cellA = panel->at(0);
    FrmVideoWidget *idle = panel->at(8);
    panel->exchangeVideoWidgets(cellA, idle);
    EXPECT_EQ(panel->at(8), cellA);
    EXPECT_EQ(panel->at(0), idle);
    EXPECT_EQ(storedWindow(a.sn), 8);
    capturedLog()->clear();
    panel->exchangeVideoWidgets(cellA, nullptr);
    EXPECT_EQ(panel->at(8), cellA);
    EXPECT_EQ(logged(QStringLiteral("w1:"), Logger::Error), 1);
}

// ---- mouse ----

QPoint centreOf(const QWidget *w)
{
    return w->mapToGlobal(w->rect().center());
}

void moveTo(QWidget *panel, const QPoint &global)
{
    QMouseEvent move(QEvent::MouseMove, panel->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
}

void releaseAt(QWidget *panel, const QPoint &global)
{
    QMouseEvent release(QEvent::MouseButtonRelease, panel->mapFromGlobal(global), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &release);
}

TEST_F(GridPanel, DraggingOntoAnotherCellSwapsThem)
{
    const Device &a = playing(QStringLiteral("SN-DR-A"), 0);
    const Device &b = playing(QStringLiteral("SN-DR-B"), 5);
    FrmVideoWidget *cellA = panel->at(0);
    FrmVideoWidget *cellB = panel->at(5);
    QTest::mousePress(cellA, Qt::LeftButton, Qt::NoModifier, cellA->rect().center());
    EXPECT_EQ(panel->currentWidget, cellA);
    EXPECT_TRUE(panel->mousePressed);
    moveTo(panel.get(), centreOf(cellB));
    EXPECT_TRUE(panel->dragging);
    EXPECT_EQ(panel->cursor().shape(), Qt::BitmapCursor);
    releaseAt(panel.get(), centreOf(cellB));
    EXPECT_EQ(panel->at(0), cellB);
    EXPECT_EQ(panel->at(5), cellA);
    EXPECT_EQ(storedWindow(a.sn), 5);
    EXPECT_EQ(storedWindow(b.sn), 0);
    EXPECT_FALSE(panel->dragging);
    EXPECT_FALSE(panel->mousePressed);
    EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(visiblePositions(), range(0, 16));
    EXPECT_TRUE(cellA->isVisible() && cellB->isVisible());
}

TEST_F(GridPanel, DraggingOutOfEveryCellRemovesTheDevice)
{
    const Device &a = playing(QStringLiteral("SN-OUT"), 3);
    HubRecorder hub;
    FrmVideoWidget *cell = panel->at(3);
    QTest::mousePress(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
    const QPoint outside = panel->mapToGlobal(QPoint(panel->width() + 50, panel->height() + 50));
    moveTo(panel.get(), outside);
    releaseAt(panel.get(), outside);
    EXPECT_EQ(hub.stops, (std::vector<Request>{{a.sn, 1, 1}}));
    EXPECT_FALSE(cell->hasDevice());
    EXPECT_EQ(storedWindow(a.sn), -1);
}

TEST_F(GridPanel, NoDragWhilePatrollingInDigitalZoomOrFromTheToolBar)
{
    playing(QStringLiteral("SN-NODRAG"), 0);
    FrmVideoWidget *cell = panel->at(0);
    struct Row {
        const char *name;
        std::function<void()> arrange;
        std::function<void()> undo;
        bool onToolBar;
    } rows[] = {
        {"patrol", [&] { panel->isPatrolling = true; }, [&] { panel->isPatrolling = false; }, false},
        {"digital zoom", [&] { cell->setDigitalZoom(true); }, [&] { cell->setDigitalZoom(false); }, false},
        {"tool bar", [] {}, [] {}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        HubRecorder hub;
        QWidget *target = row.onToolBar ? static_cast<QWidget *>(panel->panelToolBar) : cell;
        if (row.onToolBar) {
            panel->currentWidget = cell;
        }
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
        EXPECT_FALSE(panel->mousePressed);
        const QPoint outside = panel->mapToGlobal(QPoint(-40, -40));
        moveTo(panel.get(), outside);
        releaseAt(panel.get(), outside);
        EXPECT_TRUE(hub.stops.empty());
        EXPECT_TRUE(cell->hasDevice());
        row.undo();
    }
    // The same press with nothing in the way does start one.
    QTest::mousePress(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
    EXPECT_TRUE(panel->mousePressed);
    releaseAt(panel.get(), centreOf(cell));
}

TEST_F(GridPanel, PressSelectsAndFocusInNamesTheDevice)
{
    const Device &a = playing(QStringLiteral("SN-FOCUS"), 4);
    panel->activateWindow();
    QApplication::setActiveWindow(panel.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    HubRecorder hub;
    QTest::mousePress(panel->at(4), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(panel->at(4), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(panel->currentWidget, panel->at(4));
    EXPECT_TRUE(waitUntilPumping([&] { return !hub.focusIns.empty(); }));
    EXPECT_EQ(hub.focusIns.back(), a.sn);
    emit AppEvent::Instance()->sig_focusDeviceWidget(a.sn);
    EXPECT_EQ(panel->currentWidget, panel->at(4));
}

// ---- drops from the device tree ----

TEST_F(GridPanel, TreeDrops)
{
    const Device &shown = playing(QStringLiteral("SN-TD-SHOWN"), 2);
    const Device &busy = playing(QStringLiteral("SN-TD-BUSY"), 6);
    const Device &fresh = add(QStringLiteral("SN-TD-FRESH"));
    const Device &idleDrop = add(QStringLiteral("SN-TD-IDLE"));

    // Shown elsewhere: moved into the target, whose device stops.
    FrmVideoWidget *from = panel->at(2);
    FrmVideoWidget *target = panel->at(6);
    emit target->sig_fileDrag(shown.sn);
    EXPECT_EQ(panel->at(6), from);
    EXPECT_EQ(panel->at(6)->serialNumber(), shown.sn);
    EXPECT_FALSE(target->hasDevice());
    EXPECT_EQ(panel->getVideoWidget(busy.sn), nullptr);
    EXPECT_EQ(storedWindow(shown.sn), 6);

    // Onto a busy cell: the stop names the replaced device; the start follows.
    panel->onStartPreviewDevice(busy.sn, 1, 7);
    ASSERT_TRUE(waitPlaying(panel->at(7), busy));
    IPCHelper::setDeviceRecordInDb(busy.sn, true);
    {
        HubRecorder hub;
        emit panel->at(7)->sig_fileDrag(fresh.sn);
        EXPECT_EQ(hub.stops, (std::vector<Request>{{busy.sn, 1, 1}}));
        EXPECT_TRUE(hub.starts.empty()) << "the start comes later";
        EXPECT_EQ(storedWindow(busy.sn), -1);
        EXPECT_FALSE(IPCHelper::isDeviceRecordInDb(busy.sn));
        EXPECT_TRUE(waitUntilPumping([&] { return !hub.starts.empty(); }));
        EXPECT_EQ(hub.starts, (std::vector<Request>{{fresh.sn, 1, 7}}));
        EXPECT_EQ(panel->at(7)->serialNumber(), fresh.sn);
        ASSERT_TRUE(waitPlaying(panel->at(7), fresh));
    }

    // Onto an idle cell: the start at once.
    {
        HubRecorder hub;
        emit panel->at(9)->sig_fileDrag(idleDrop.sn);
        EXPECT_EQ(hub.starts, (std::vector<Request>{{idleDrop.sn, 1, 9}}));
        EXPECT_TRUE(hub.stops.empty());
        EXPECT_EQ(panel->at(9)->serialNumber(), idleDrop.sn);
        ASSERT_TRUE(waitPlaying(panel->at(9), idleDrop));
    }

    // Onto the cell that shows it: nothing.
    {
        HubRecorder hub;
        emit panel->at(9)->sig_fileDrag(idleDrop.sn);
        EXPECT_TRUE(hub.starts.empty() && hub.stops.empty());
    }
}

TEST_F(GridPanel, DropsOfAnythingButAnAddedDeviceChangeNothing)
{
    const Device &a = playing(QStringLiteral("SN-KEEP"), 1);
    for (const QString &text : {QStringLiteral("/home/user/clip.mp4"), QStringLiteral("file:///tmp/x.png"),
                                QStringLiteral("SN-UNKNOWN"), QString()}) {
        SCOPED_TRACE(text.toStdString());
        capturedLog()->clear();
        HubRecorder hub;
        emit panel->at(1)->sig_fileDrag(text);
        emit panel->at(3)->sig_fileDrag(text);
        EXPECT_TRUE(hub.starts.empty() && hub.stops.empty());
        EXPECT_EQ(panel->at(1)->serialNumber(), a.sn);
        EXPECT_TRUE(panel->at(1)->isRunning());
        EXPECT_FALSE(panel->at(3)->hasDevice());
        EXPECT_EQ(logged(text + QStringLiteral(" not find"), Logger::Error), 2);
    }
    EXPECT_EQ(storedWindow(a.sn), 1);
}

// ---- double-click ----

TEST_F(GridPanel, DoubleClickEnlargesAndRestores)
{
    playing(QStringLiteral("SN-DBL-0"), 0);
    playing(QStringLiteral("SN-DBL-1"), 1);
    panel->onVideoPageNext();  // page 2 is on screen when restoring
    panel->onVideoPagePrev();
    FrmVideoWidget *cell = panel->at(1);
    ASSERT_TRUE(waitUntilPumping([&] { return cell->getStreamType() == WYV_STREAM_SUB; }));

    QTest::mouseDClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
    EXPECT_TRUE(panel->isMaximized);
    EXPECT_EQ(visiblePositions(), std::vector<int>{1});
    EXPECT_EQ(cell->getStreamType(), WYV_STREAM_MAIN);
    EXPECT_TRUE(CellState::previewShown(cell));
    EXPECT_FALSE(CellState::previewShown(panel->at(0))) << "hidden cells stop rendering";

    QTest::mouseDClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
    EXPECT_FALSE(panel->isMaximized);
    EXPECT_EQ(visiblePositions(), range(0, 16));
    EXPECT_TRUE(waitUntilPumping([&] { return cell->getStreamType() == WYV_STREAM_SUB; }));
    EXPECT_TRUE(CellState::previewShown(panel->at(0)));

    // On a later page, the restore shows that page again.
    AppData::CurrentPage = 17;
    panel->onChangeVideoPanel(16, 16);
    FrmVideoWidget *later = panel->at(20);
    QTest::mouseDClick(later, Qt::LeftButton, Qt::NoModifier, later->rect().center());
    EXPECT_EQ(visiblePositions(), std::vector<int>{20});
    QTest::mouseDClick(later, Qt::LeftButton, Qt::NoModifier, later->rect().center());
    EXPECT_EQ(visiblePositions(), range(16, 16));
}

TEST_F(GridPanel, DoubleClickDuringAPatrolOnlyShowsTheSplash)
{
    panel->isPatrolling = true;
    FrmVideoWidget *cell = panel->at(2);
    QTest::mouseDClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
    EXPECT_FALSE(panel->isMaximized);
    EXPECT_EQ(visiblePositions(), range(0, 16));
    QUISplash *splash = QUISplash::Instance();
    EXPECT_TRUE(splash->isVisible());
    bool said = false;
    for (QLabel *label : splash->findChildren<QLabel *>()) {
        said = said || label->text() == QStringLiteral("Please turn off the patrol first");
    }
    EXPECT_TRUE(said);
    splash->hide();
    panel->isPatrolling = false;
}

// ---- the connection check ----

TEST_F(GridPanel, CheckStopsCellsOfDevicesThatWentAway)
{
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
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString sn = QStringLiteral("SN-GONE-%1").arg(n);
        const Device &d = playing(sn, n);
        AppData::LoginMethod = row.login;
        IPCHelper::setCloudDeviceOffline(sn, row.cloudOffline);
        IPCHelper::setDeviceConnectStatus(sn, row.status);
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
    IPCHelper::setDeviceRecordInDb(a.sn, true);
    ASSERT_EQ(IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_RECORD, 0);
    panel->slot_checkWidgetConnectStatusTimeout();
    EXPECT_EQ(IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_RECORD, 0) << "queued, not at once";
    EXPECT_TRUE(waitUntilPumping([&] { return (IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_RECORD) != 0; }));
    EXPECT_TRUE(panel->at(0)->isRunning());

    // Without the stored flag nothing is recorded.
    const Device &b = playing(QStringLiteral("SN-NOREC"), 1);
    panel->slot_checkWidgetConnectStatusTimeout();
    QCoreApplication::processEvents();
    EXPECT_EQ(IPCHelper::getDeviceFlags(b.sn) & DEV_FLAG_RECORD, 0);
    panel->onStopRecord(a.sn);
    EXPECT_EQ(IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_RECORD, 0);
}

TEST_F(GridPanel, CheckReopensCellsOfDevicesThatCameBack)
{
    const Device &a = playing(QStringLiteral("SN-BACK"), 0);
    IPCHelper::setDeviceConnectStatus(a.sn, MasterDisconnect);
    panel->slot_checkWidgetConnectStatusTimeout();
    ASSERT_FALSE(panel->at(0)->isRunning());
    ASSERT_EQ(IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_PREVIEW, 0);

    IPCHelper::setDeviceRecordInDb(a.sn, true);
    IPCHelper::setDeviceConnectStatus(a.sn, ConnectSucceed);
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
    ASSERT_TRUE(waitUntilPumping([&] { return !cell->isRunning(); }));
    ASSERT_NE(IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_PREVIEW, 0);
    IPCHelper::setDeviceRecordInDb(a.sn, true);

    a.scripted->connectAs(QStringLiteral("127.0.0.7"));
    const int startsBefore = a.scripted->count(Slot::MediaStart);
    panel->slot_checkWidgetConnectStatusTimeout();
    EXPECT_EQ(IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_PREVIEW, 0) << "stopped";
    EXPECT_FALSE(cell->isRunning());
    EXPECT_EQ(cell->serialNumber(), a.sn);
    EXPECT_EQ(a.scripted->count(Slot::MediaStart), startsBefore) << "not reopened on the same tick";

    panel->slot_checkWidgetConnectStatusTimeout();
    EXPECT_TRUE(waitUntilPumping(
        [&] { return cell->isRunning() && a.scripted->count(Slot::MediaStart) > startsBefore; }));
    EXPECT_TRUE(waitUntilPumping([&] { return (IPCHelper::getDeviceFlags(a.sn) & DEV_FLAG_RECORD) != 0; }))
        << "recording resumed after the reopen";
}

TEST_F(GridPanel, CheckStopsCellsWithTooManyViewers)
{
    const Device &a = add(QStringLiteral("SN-CROWD"));
    a.scripted->setDefault(Slot::MediaStart, ConnLimitReached);
    panel->onStartPreviewDevice(a.sn, 1, 0);
    FrmVideoWidget *cell = panel->at(0);
    ASSERT_TRUE(waitUntilPumping(
        [&] { return cell->isRunning() && cell->isOpenStreamTimeout() && cell->isStreamExceedMax(); }));
    panel->slot_checkWidgetConnectStatusTimeout();
    EXPECT_FALSE(cell->isRunning());
    EXPECT_EQ(CellState::osdText(cell), QStringLiteral("The number of viewers exceeds the maximum limit"));
}

TEST_F(GridPanel, CheckShowsOpenFailures)
{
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

// ---- reconnects, protocol changes, rendering ----

TEST_F(GridPanel, AProtocolChangeRebindsTheCell)
{
    const Device &a = playing(QStringLiteral("SN-PROTO"), 3);
    const int starts = a.scripted->count(Slot::MediaStart);
    emit IPCEvent::Instance()->sig_deviceProtocolChanged(a.sn);
    EXPECT_EQ(panel->at(3)->serialNumber(), a.sn);
    EXPECT_TRUE(waitUntilPumping(
        [&] { return panel->at(3)->isRunning() && a.scripted->count(Slot::MediaStart) > starts; }));

    // A device gone from the added table leaves the cell idle.
    capturedLog()->clear();
    IPCHelper::removeAddedDevice(a.sn);
    emit IPCEvent::Instance()->sig_deviceProtocolChanged(a.sn);
    EXPECT_FALSE(panel->at(3)->hasDevice());
    EXPECT_EQ(logged(a.sn + QStringLiteral(" not find"), Logger::Error), 1);
}

TEST_F(GridPanel, AReconnectRestartsTheCellOfTheDevice)
{
    const Device &a = playing(QStringLiteral("SN-RC-A"), 5);
    {
        HubRecorder hub;
        panel->currentWidget = panel->at(0);
        emit IPCEvent::Instance()->sig_deviceReconnect(a.sn);
        EXPECT_EQ(hub.starts, (std::vector<Request>{{a.sn, 1, 5}}));
        EXPECT_TRUE(hub.stops.empty());
        EXPECT_EQ(panel->at(5)->serialNumber(), a.sn) << "focus only";
        EXPECT_EQ(panel->currentWidget, panel->at(0));
    }
    // A cell beyond the 64 positions goes back into the first idle one.
    FrmVideoWidget *cell = panel->at(5);
    panel->exchangeVideoWidgets(cell, panel->at(70));
    ASSERT_EQ(panel->position(cell), 70);
    {
        HubRecorder hub;
        emit IPCEvent::Instance()->sig_deviceReconnect(a.sn);
        EXPECT_EQ(hub.stops, (std::vector<Request>{{a.sn, 0, 0}}));
        EXPECT_EQ(hub.starts, (std::vector<Request>{{a.sn, 2, -1}}));
        EXPECT_EQ(panel->at(0)->serialNumber(), a.sn);
        EXPECT_TRUE(waitPlaying(panel->at(0), a));
    }
    HubRecorder hub;
    emit IPCEvent::Instance()->sig_deviceReconnect(QStringLiteral("SN-NOT-SHOWN"));
    EXPECT_TRUE(hub.starts.empty() && hub.stops.empty());
}

TEST_F(GridPanel, MinimisingStopsRenderingUntilRestored)
{
    playing(QStringLiteral("SN-MIN-0"), 0);
    playing(QStringLiteral("SN-MIN-1"), 1);
    ASSERT_TRUE(waitUntilPumping([&] { return CellState::previewShown(panel->at(1)); }));
    emit AppEvent::Instance()->sig_showMinimaxed();
    EXPECT_FALSE(CellState::previewShown(panel->at(0)));
    EXPECT_FALSE(CellState::previewShown(panel->at(1)));
    panel->refreshPreviewVisible(true);
    EXPECT_TRUE(CellState::previewShown(panel->at(0)));
    EXPECT_TRUE(CellState::previewShown(panel->at(1)));
    EXPECT_EQ(panel->currentWidget, panel->at(2));
}

TEST_F(GridPanel, FullScreenHidesTheToolBar)
{
    emit AppEvent::Instance()->sig_videoFullScreen(true);
    EXPECT_FALSE(panel->panelToolBar->isVisible());
    emit AppEvent::Instance()->sig_videoFullScreen(false);
    EXPECT_TRUE(panel->panelToolBar->isVisible());
}

TEST_F(GridPanel, CloseAllVideoStopsAndUnbindsEveryCell)
{
    playing(QStringLiteral("SN-CL-0"), 0);
    playing(QStringLiteral("SN-CL-1"), 9);
    const Device &far = add(QStringLiteral("SN-CL-FAR"));
    panel->at(100)->bind(far.handle);
    panel->closeAllVideo();
    for (int i = 0; i < 128; ++i) {
        EXPECT_FALSE(panel->at(i)->hasDevice()) << i;
        EXPECT_FALSE(panel->at(i)->isRunning()) << i;
    }
}

TEST_F(GridPanel, TheAudioOwnerIsTheFirstCellWithTalkOrVoice)
{
    const Device &a = playing(QStringLiteral("SN-AU-A"), 2);
    const Device &b = playing(QStringLiteral("SN-AU-B"), 4);
    EXPECT_EQ(panel->queryOccupiedAudioDeviceWidget(), nullptr);
    IPCHelper::setDeviceFlags(b.sn, DEV_FLAG_VOICE);
    EXPECT_EQ(panel->queryOccupiedAudioDeviceWidget(), panel->at(4));
    IPCHelper::setDeviceFlags(a.sn, DEV_FLAG_TALK);
    EXPECT_EQ(panel->queryOccupiedAudioDeviceWidget(), panel->at(2));
    IPCHelper::clearDeviceFlags(a.sn, DEV_FLAG_TALK);
    IPCHelper::clearDeviceFlags(b.sn, DEV_FLAG_VOICE);
}

// ---- a 16-cell page on a real X server ----

fake_media::Rgb colourOf(int position)
{
    return {uint8_t(40 + (position % 4) * 60), uint8_t(40 + (position / 4) * 60), uint8_t(200 - position * 8)};
}

bool near(const QColor &got, fake_media::Rgb want)
{
    return std::abs(got.red() - want.r) <= 20 && std::abs(got.green() - want.g) <= 20 &&
           std::abs(got.blue() - want.b) <= 20;
}

// Positions 0 to 15 whose cell centre in `shot` (of the panel) is not the
// colour of its stream.
std::vector<int> wrongCells(const QImage &shot, const OpenPanel &panel)
{
    std::vector<int> wrong;
    const qreal ratio = shot.width() / qreal(panel.width());
    for (int i = 0; i < 16; ++i) {
        const QWidget *cell = panel.at(i);
        const QPoint centre = cell->mapTo(&panel, cell->rect().center()) * ratio;
        if (!shot.rect().contains(centre) || !near(shot.pixelColor(centre), colourOf(i))) {
            wrong.push_back(i);
        }
    }
    return wrong;
}

const char kScreenshotChild[] = "frmvideopanel_screenshot";

TEST_F(GridPanel, DISABLED_SixteenScriptedStreamsOnScreen)
{
    ASSERT_TRUE(helpertest::isChild(kScreenshotChild));
    std::vector<std::vector<fake_media::Bytes>> frames;
    for (int i = 0; i < 16; ++i) {
        playing(QStringLiteral("SN-SHOT-%1").arg(i, 2, 10, QLatin1Char('0')), i);
        fake_media::VideoSettings video;
        video.width = 64;
        video.height = 48;
        video.gop = 5;
        video.solid = colourOf(i);
        frames.push_back(fake_media::makeVideoFrames(video, 25));
        ASSERT_FALSE(frames.back().empty()) << "no H.264 encoder";
    }
    int64_t next = 0;
    const auto feed = [&] {
        for (int i = 0; i < 16; ++i) {
            const fake_media::Bytes &frame = frames[i][size_t(next) % frames[i].size()];
            for (int stream : {0, 1}) {
                devices[size_t(i)].scripted->pushVideo(0, stream, fake_media::VideoCodec::H264, frame, 64, 48,
                                                       1000 + 40 * next);
            }
        }
        ++next;
    };
    ASSERT_TRUE(waitUntilPumping([&] {
        feed();
        return wrongCells(panel->grab().toImage(), *panel).empty();
    }, 60000));
    const QImage shot = helpertest::showAndGrab(panel.get());
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(helpertest::screenshotPath(QStringLiteral("panel_16.png"))));
    EXPECT_EQ(wrongCells(shot, *panel), std::vector<int>{});
}

TEST(GridPanelScreen, SixteenScriptedStreamsOnScreen)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "xvfb-run or Xvfb is not installed";
    }
    const QString dir = QCoreApplication::applicationDirPath();
    const QString file = dir + QStringLiteral("/panel_16.png");
    QFile::remove(file);
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1024x768x24"),
        helpertest::selfChildCommand(QStringLiteral("GridPanel.DISABLED_SixteenScriptedStreamsOnScreen")),
        helpertest::xvfbChildEnvironment(kScreenshotChild, dir), 180000);
    ASSERT_TRUE(helpertest::passedOneTest(child)) << child.output.toStdString();
    const QImage saved(file);
    ASSERT_FALSE(saved.isNull()) << file.toStdString();
    // Read back on its own: a 4 x 4 grid over the tool bar, row by row.
    const int gridHeight = saved.height() - AppData::PanelToolBarHeight;
    for (int i = 0; i < 16; ++i) {
        const QPoint centre((2 * (i % 4) + 1) * saved.width() / 8, (2 * (i / 4) + 1) * gridHeight / 8);
        EXPECT_TRUE(near(saved.pixelColor(centre), colourOf(i))) << "cell " << i;
    }
}

}  // namespace
