#ifndef FRMVIDEOPANEL_TESTING_H
#define FRMVIDEOPANEL_TESTING_H

// Shared by the grid panel's test programs (include once per program): the
// application, the video library and a real per-user database file for the
// run; the panel and its cells with their state open; scripted devices in
// the device tables; a recorder of the hub signals; and the fixture, a fresh
// panel of 16 windows shown offscreen per case.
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
#include "support/splashtext.h"
#include "testgui/helpertest.h"
#include "testgui/pixel_checks.h"
#include "testgui/xvfbchild.h"
#include "testsupport/wait_qt.h"
#include "ui/frmpreview/frmvideopanel.h"
#include "ui/frmpreview/frmvideopaneltool.h"
#include "videobox.h"

inline void loadPanelResources()
{
    Q_INIT_RESOURCE(ostrel);
}

namespace gridpanel_test {

using ostrel::testsupport::waitUntilPumping;
using Slot = ScriptedDevice::Slot;

class PanelApp : public ::testing::Environment
{
public:
    void SetUp() override
    {
        helpertest::ensureApp();
        loadPanelResources();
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
inline ::testing::Environment *const panelApp = ::testing::AddGlobalTestEnvironment(new PanelApp);

class OpenPanel : public FrmVideoPanel
{
public:
    using FrmVideoPanel::FrmVideoPanel;
    using FrmVideoPanel::alarmCounts;
    using FrmVideoPanel::alarmPopupTimer;
    using FrmVideoPanel::alarmSerialNumber;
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
    using FrmVideoPanel::patrolIndex;
    using FrmVideoPanel::patrolTimer;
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
    // 0 motion, 1 alarm input, 2 human, 3 sound.
    static bool alarmTipShown(const FrmVideoWidget *cell, int index)
    {
        return (cell->*(&CellState::alarmTipStates)).at(index) != 0;
    }
};

struct Device {
    QSharedPointer<WyvNetDevice> handle;
    ScriptedDevice *scripted = nullptr;
    QString sn;
};

// A scripted device in the added table and the row cache, connected in the
// run-state table; unreachable leaves the device's own link down, so a cell
// cannot start it.
inline Device addDevice(const QString &sn, bool reachable = true)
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
inline int storedWindow(const QString &sn)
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
inline bool waitPlaying(const FrmVideoWidget *cell, const Device &d)
{
    return waitUntilPumping([&] { return cell->isRunning() && d.scripted->count(Slot::MediaStart) >= 1; });
}

inline int logged(const QString &text, Logger::LogLevel level)
{
    return capturedLog()->count(QStringLiteral("(frmvdpn) ") + text, level);
}

// Lines whose whole message is the tag and `text`.
inline int loggedExactly(const QString &text, Logger::LogLevel level)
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

inline void PrintTo(const Request &r, std::ostream *os)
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

inline QString firstPageKey(int count)
{
    return count == 1 ? QStringLiteral("0_1") : QStringLiteral("1_%1").arg(count);
}

// A signed-in user at page 1 of a stored layout of `count` windows.
inline void useLayout(int count)
{
    AppData::LoginMethod = 0;
    AppData::LayoutCount = count;
    AppData::LayoutFirst = 1;
    AppData::CurrentPage = 1;
    BackupRecovery backup = AppData::backupRecovery();
    backup.globalVideo.VideoType = firstPageKey(count);
    AppData::setBackupRecovery(backup);
}

// The device out of the tables, the database file and the run state.
inline void forgetDevice(const Device &d)
{
    IPCHelper::removeAddedDevice(d.sn);
    IPCHelper::removeDeviceFromDb(d.sn);
    IPCHelper::clearDeviceFlags(d.sn, 0xff);
    IPCHelper::setDeviceConnectStatus(d.sn, static_cast<WyvChannelStatus>(0));
}

inline void setPatrolInterval(int seconds)
{
    SystemConfig config = AppData::systemConfig();
    config.time.PatrolInterval = seconds;
    AppData::setSystemConfig(config);
}

inline void setAlarmPopup(bool on)
{
    SystemConfig config = AppData::systemConfig();
    config.others.AlarmPopup = on;
    AppData::setSystemConfig(config);
}

class GridPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        capturedLog()->clear();
        savedConfig = AppData::systemConfig();
        savedPatrol = AppData::patrolPara();
        useLayout(16);
        panel = std::make_unique<OpenPanel>();
        checkTimerRanAtStart = panel->checkStatusTimer->isActive();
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
            forgetDevice(d);
        }
        AppData::LoginMethod = 0;
        AppData::setSystemConfig(savedConfig);
        AppData::setPatrolPara(savedPatrol);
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
    bool checkTimerRanAtStart = false;
    SystemConfig savedConfig;
    PatrolPara savedPatrol;
    std::deque<Device> devices;
};

inline std::vector<int> range(int first, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(first + i);
    }
    return out;
}

}  // namespace gridpanel_test

#endif  // FRMVIDEOPANEL_TESTING_H
