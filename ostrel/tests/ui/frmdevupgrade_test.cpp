// The firmware upgrade window and its table, with the catalogue fetched by
// the process-wide keeper from a real FTPS server (tools/fake_ftps): the
// enabling rule, the selection check, the commands in order, the local
// file steps against a real user database, and the table's order, ticks and
// rows.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "checkboxheaderview.h"
#include "db/userdbv2.h"
#include "catalogue_testing.h"
#include "devdialogs_testing.h"
#include "fake_ftps_process.h"
#include "ipc/fwonlineupgrader.h"
#include "ipc/ipcevent.h"
#include "support/boxanswerer.h"
#include "support/capturedlog.h"
#include "support/signalrecorder.h"
#include "support/sqlitefile.h"
#include "testgui/xvfbchild.h"
#include "testsupport/wait_qt.h"
#include "ui/frmdevmgr/frmadddevice.h"
#include "ui/frmdevupgrade/devuptablemodel.h"
#include "ui/frmdevupgrade/devuptableview.h"
#include "ui/frmdevupgrade/frmdevupgrade.h"

namespace {

using devdialogs::child;
using ostrel_test::BoxAnswerer;
using ostrel_test::DeviceFields;
using ostrel_test::SignalRecorder;

const char kXvfbChild[] = "frmdevupgrade_xvfb";

struct Camera {
    QString sn;
    QString ip;
    QString model2 = QStringLiteral("IPC-NEW");
    QString version = QStringLiteral("V1.0.0");
    int odm = 0;
    bool online = true;
    uint32_t type = WyvDeviceTypeIpc;
};

// One catalogue server and the keeper reading it, for the whole program:
// the keeper is the process-wide one the table asks.
using catalogue_testing::Catalogue;

Catalogue *catalogue()
{
    static Catalogue *one = new Catalogue("[IPC-NEW]\nversion=V2.0.0\nurl=ftp://127.0.0.1/img/new.rom\n"
                                          "[IPC-SAME]\nversion=V1.0.0\nurl=ftp://127.0.0.1/img/same.rom\n");
    return one;
}

class UpgradeWindow : public devdialogs::DeviceTablesFixture
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        ASSERT_TRUE(catalogue()->started) << catalogue()->why;
        DeviceTablesFixture::SetUp();
        static const bool fetched = FwOnlineUpgrader::Instance()->getFirmwareInfoFromServer();
        ASSERT_TRUE(fetched) << capturedLog()->messages().join(QLatin1Char('\n')).toStdString();
        AppData::ShowFullModel = 0;
        AppData::setSystemConfig(SystemConfig{});
        capturedLog()->clear();
    }

    QByteArray moreSettings() const override { return catalogue()->settings(); }

    QSharedPointer<WyvNetDevice> camera(const Camera &c)
    {
        auto dev = add(DEV_LIST_ADDED, DeviceFields{c.sn, c.ip, {}});
        WyvDevSrchUserData record = dev->getUserData();
        ostrel_test::putText(record.deviceModel, QStringLiteral("A"));
        ostrel_test::putText(record.deviceModel2, c.model2);
        ostrel_test::putText(record.softwareVersion, c.version);
        record.odm = c.odm;
        record.deviceType = c.type;
        dev->setUserData(record);
        IPCHelper::setDeviceConnectStatus(c.sn, c.online ? ConnectSucceed : ConnectTimeout);
        return dev;
    }

    static DevUpTableView *table(QWidget *window) { return child<DevUpTableView>(window, "tableView"); }

    // Ticks the row of sn the way a click on its box does.
    static void tick(DevUpTableView *view, const QString &sn, bool on = true)
    {
        QAbstractItemModel *shown = view->model();
        for (int row = 0; row < shown->rowCount(); ++row) {
            if (shown->index(row, DevUpTableModel::ColSerial).data().toString() == sn) {
                const QModelIndex box = shown->index(row, DevUpTableModel::ColCheck);
                shown->setData(box, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
                view->onClicked(box);
                return;
            }
        }
        ADD_FAILURE() << "no row " << sn.toStdString();
    }

    static QPushButton *button(QWidget *window, const char *name) { return child<QPushButton>(window, name); }

    // The window's and the hub's own signals heard, without QDialog's.
    static std::vector<ostrel_test::Emission> ownSignals(const SignalRecorder &heard)
    {
        std::vector<ostrel_test::Emission> own;
        for (const ostrel_test::Emission &e : heard.emissions()) {
            if (e.signal.startsWith("sig_")) {
                own.push_back(e);
            }
        }
        return own;
    }
};

// ---- the enabling rule ----

TEST_F(UpgradeWindow, OnlineUpgradeFollowsTheTickedDevicesAndTheCatalogue)
{
    FrmDevUpgrade window;
    window.appendDevice(camera({QStringLiteral("SN-SAME"), QStringLiteral("10.0.0.1"), QStringLiteral("IPC-SAME")}));
    window.appendDevice(camera({QStringLiteral("SN-NONE"), QStringLiteral("10.0.0.2"), QStringLiteral("IPC-X")}));
    window.appendDevice(camera({QStringLiteral("SN-ODM1"), QStringLiteral("10.0.0.3"), QStringLiteral("IPC-NEW"),
                                QStringLiteral("V1.0.0"), 1}));
    window.appendDevice(camera({QStringLiteral("SN-NEW"), QStringLiteral("10.0.0.4")}));
    window.show();
    QPushButton *upgrade = button(&window, "btnOnlineUpgrade");
    EXPECT_FALSE(upgrade->isEnabled());
    EXPECT_TRUE(button(&window, "btnOnlineCheck")->isEnabled());
    DevUpTableView *view = table(&window);
    for (const char *sn : {"SN-SAME", "SN-NONE", "SN-ODM1"}) {
        tick(view, QString::fromLatin1(sn));
        EXPECT_FALSE(upgrade->isEnabled()) << sn;
    }
    tick(view, QStringLiteral("SN-NEW"));
    EXPECT_TRUE(upgrade->isEnabled());
    tick(view, QStringLiteral("SN-NEW"), false);
    EXPECT_FALSE(upgrade->isEnabled());

    // The cells say the same; an ODM 1 device is grey even with its model listed.
    view->updateRows();
    QAbstractItemModel *shown = view->model();
    for (int row = 0; row < shown->rowCount(); ++row) {
        const QString sn = shown->index(row, DevUpTableModel::ColSerial).data().toString();
        const QModelIndex cell = shown->index(row, DevUpTableModel::ColFirmware);
        const bool fresh = sn == QLatin1String("SN-NEW");
        EXPECT_EQ(cell.data().toString(), fresh ? QStringLiteral("New version detected")
                                                : QStringLiteral("No upgrade version"))
            << sn.toStdString();
        EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QBrush>().color(),
                  QColor(fresh ? AppData::StatusConnectedColor : AppData::FirmwareCurrentColor));
    }
}

TEST_F(UpgradeWindow, CheckWaitsForTheCatalogueAnswer)
{
    FrmDevUpgrade window;
    window.appendDevice(camera({QStringLiteral("SN-NEW"), QStringLiteral("10.0.0.4")}));
    window.show();
    tick(table(&window), QStringLiteral("SN-NEW"));
    SignalRecorder heard(IPCEvent::Instance());
    QPushButton *check = button(&window, "btnOnlineCheck");
    QPushButton *upgrade = button(&window, "btnOnlineUpgrade");
    for (bool result : {true, false}) {
        SCOPED_TRACE(result);
        heard.clear();
        check->click();
        EXPECT_FALSE(check->isEnabled());
        ASSERT_EQ(heard.count("sig_sendCommand2"), 1);
        EXPECT_EQ(heard.of("sig_sendCommand2")[0].args.value(0).value<SetupCommand>(), CMD_QUERY_LATEST_FIRMWARE);
        EXPECT_FALSE(heard.of("sig_sendCommand2")[0].args.value(1).value<QVariant>().isValid());
        emit IPCEvent::Instance()->sig_queryLatestFwInfoResult(result);
        EXPECT_TRUE(check->isEnabled());
        EXPECT_EQ(upgrade->isEnabled(), result);
    }
}

// ---- the selection check ----

TEST_F(UpgradeWindow, SelectionCheckStopsAtTheFirstBadDevice)
{
    struct Row {
        const char *name;
        QList<Camera> cameras;
        QStringList ticked;
        const char *box;       // null: none
        const char *logLine;   // null: none
    };
    const Row rows[] = {
        {"nothing ticked", {{QStringLiteral("SN-1"), QStringLiteral("10.0.1.1")}}, {}, "Please Select Device!", nullptr},
        {"second of three offline",
         {{QStringLiteral("SN-1"), QStringLiteral("10.0.1.1")},
          {QStringLiteral("SN-2"), QStringLiteral("10.0.1.2"), QStringLiteral("IPC-NEW"), QStringLiteral("V1.0.0"), 0, false},
          {QStringLiteral("SN-3"), QStringLiteral("10.0.1.3")}},
         {QStringLiteral("SN-1"), QStringLiteral("SN-2"), QStringLiteral("SN-3")},
         "Device Offline!",
         nullptr},
        {"ticked device no longer added", {{QStringLiteral("SN-1"), QStringLiteral("10.0.1.1")}}, {QStringLiteral("SN-1")},
         nullptr, "sn: SN-1 dev is null"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ostrel_test::clearDeviceTables();
        FrmDevUpgrade window;
        for (const Camera &c : row.cameras) {
            window.appendDevice(camera(c));
        }
        window.show();
        for (const QString &sn : row.ticked) {
            tick(table(&window), sn);
        }
        if (row.logLine) {
            IPCHelper::removeAddedDevice(QStringLiteral("SN-1"));
        }
        SignalRecorder heard(IPCEvent::Instance());
        heard.record(&window);
        BoxAnswerer boxes([](const ostrel_test::Box &) { return int(QMessageBox::Yes); });
        capturedLog()->clear();
        button(&window, "btnOnlineUpgrade")->setEnabled(true);
        button(&window, "btnOnlineUpgrade")->click();
        if (row.box) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Alert"));
            EXPECT_EQ(boxes.boxes[0].text, QString::fromLatin1(row.box));
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
        }
        if (row.logLine) {
            EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmdevupg)")), 1);
            EXPECT_EQ(capturedLog()->count(QString::fromLatin1(row.logLine)), 1);
        }
        EXPECT_TRUE(ownSignals(heard).empty());
        EXPECT_TRUE(window.isVisible());
    }
}

TEST_F(UpgradeWindow, OnlineUpgradeAnnouncesThenSendsThenCloses)
{
    FrmDevUpgrade window;
    for (int i = 1; i <= 3; ++i) {
        window.appendDevice(camera({QStringLiteral("SN-%1").arg(i), QStringLiteral("10.0.2.%1").arg(i)}));
    }
    window.show();
    for (int i = 1; i <= 3; ++i) {
        tick(table(&window), QStringLiteral("SN-%1").arg(i));
    }
    QSignalSpy rejected(&window, &QDialog::rejected);
    SignalRecorder heard(IPCEvent::Instance());
    heard.record(&window);
    button(&window, "btnOnlineUpgrade")->click();
    const auto got = ownSignals(heard);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].signal, QByteArray("sig_upgradeClicked"));
    EXPECT_EQ(got[0].args, QVariantList{3});
    EXPECT_EQ(got[1].signal, QByteArray("sig_sendCommand2"));
    EXPECT_EQ(got[1].args.value(0).value<SetupCommand>(), CMD_ONLINE_UPGRADE);
    const QStringList list = got[1].args.value(1).value<QVariant>().toStringList();
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()),
              (QSet<QString>{QStringLiteral("SN-1"), QStringLiteral("SN-2"), QStringLiteral("SN-3")}));
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(window.isVisible());
}

// ---- the local file ----

TEST_F(UpgradeWindow, LocalFileIsCheckedStoredAndSent)
{
    QTemporaryDir files;
    const QString dbPath = files.filePath(QStringLiteral("user.db"));
    ASSERT_TRUE(UserDBV2::Instance()->open(dbPath));
    // Any characters: the path only travels as data.
    const QString firmware = files.filePath(QStringLiteral("fw 'a'; $(x) \xc3\xa9.rom"));
    ASSERT_TRUE(helpertest::writeFile(firmware, "image"));

    FrmDevUpgrade window;
    window.appendDevice(camera({QStringLiteral("SN-L1"), QStringLiteral("10.0.3.1")}));
    window.show();
    child<QComboBox>(&window, "comboBoxMethod")->setCurrentIndex(1);
    auto *field = child<QLineEdit>(&window, "lineEditLocalFile");
    QPushButton *localUpgrade = button(&window, "btnLocalUpgrade");
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(localUpgrade->isEnabled());

    SignalRecorder heard(IPCEvent::Instance());
    QString choose;
    BoxAnswerer dialogs([](const ostrel_test::Box &) { return int(QMessageBox::Yes); },
                        [&](QFileDialog *dialog) {
                            EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Upgrade File (*.rom *.update)")});
                            return choose;
                        });
    button(&window, "btnBrowseFile")->click();  // cancelled
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0], QStringLiteral("Upgrade File"));
    EXPECT_TRUE(heard.emissions().empty());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(localUpgrade->isEnabled());
    EXPECT_TRUE(AppData::systemConfig().path.UpgradeFile.isEmpty());

    choose = firmware;
    button(&window, "btnBrowseFile")->click();
    ASSERT_EQ(heard.count("sig_sendCommand2"), 1);
    EXPECT_EQ(heard.of("sig_sendCommand2")[0].args.value(0).value<SetupCommand>(), CMD_CHECK_LOCAL_UPGRADE_FILE);
    EXPECT_EQ(heard.of("sig_sendCommand2")[0].args.value(1).value<QVariant>().toString(), firmware);

    emit IPCEvent::Instance()->sig_checkLocalUpgradeFileResult(firmware, true);
    EXPECT_EQ(field->text(), firmware);
    EXPECT_TRUE(localUpgrade->isEnabled());
    EXPECT_EQ(AppData::systemConfig().path.UpgradeFile, firmware);
    {
        SqliteFile raw(dbPath);
        EXPECT_TRUE(raw.value(QStringLiteral("SELECT PathConfig FROM SystemConfigTable")).contains(QStringLiteral("$(x)")));
    }

    emit IPCEvent::Instance()->sig_checkLocalUpgradeFileResult(files.filePath(QStringLiteral("bad.rom")), false);
    EXPECT_FALSE(localUpgrade->isEnabled());
    EXPECT_EQ(field->text(), firmware);
    EXPECT_EQ(AppData::systemConfig().path.UpgradeFile, firmware);

    // A path stored by an earlier run enables the button without a check.
    FrmDevUpgrade next;
    next.appendDevice(IPCHelper::getAddedDevice(QStringLiteral("SN-L1")));
    next.show();
    child<QComboBox>(&next, "comboBoxMethod")->setCurrentIndex(1);
    EXPECT_EQ(child<QLineEdit>(&next, "lineEditLocalFile")->text(), firmware);
    ASSERT_TRUE(button(&next, "btnLocalUpgrade")->isEnabled());
    tick(table(&next), QStringLiteral("SN-L1"));
    heard.clear();
    heard.record(&next);
    button(&next, "btnLocalUpgrade")->click();
    const auto got = ownSignals(heard);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].signal, QByteArray("sig_upgradeClicked"));
    EXPECT_EQ(got[1].args.value(0).value<SetupCommand>(), CMD_LOCAL_UPGRADE_FILE);
    EXPECT_EQ(got[1].args.value(1).value<QVariant>().toStringList(), QStringList{QStringLiteral("SN-L1")});
    EXPECT_EQ(got[1].args.value(2).value<QVariant>().toInt(), 0);
    EXPECT_EQ(got[1].args.value(3).value<QVariant>().toString(), firmware);
    EXPECT_FALSE(next.isVisible());
    UserDBV2::Instance()->close();
}

// ---- the table ----

TEST_F(UpgradeWindow, AddressesSortAsNumbers)
{
    DevUpTableView view;
    for (const char *ip : {"192.168.1.1", "10.0.0.10", "10.0.0.2"}) {
        view.appendRow(camera({QStringLiteral("SN-") + QString::fromLatin1(ip), QString::fromLatin1(ip)}));
    }
    view.horizontalHeader()->setSortIndicator(DevUpTableModel::ColAddress, Qt::AscendingOrder);
    QStringList order;
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        order << view.model()->index(row, DevUpTableModel::ColAddress).data().toString();
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.10"), QStringLiteral("192.168.1.1")}));
    // The ticked list follows the shown order.
    for (int row = 0; row < 3; ++row) {
        tick(&view, QStringLiteral("SN-") + order[row]);
    }
    EXPECT_EQ(view.getCheckedSerialNumbers(), (QStringList{QStringLiteral("SN-10.0.0.2"), QStringLiteral("SN-10.0.0.10"),
                                                           QStringLiteral("SN-192.168.1.1")}));

    DevUpProxyModel proxy;
    QStandardItemModel texts;
    for (const char *text : {"b-host", "10.0.0.9", "a-host"}) {
        texts.appendRow({new QStandardItem, new QStandardItem(QString::fromLatin1(text))});
    }
    proxy.setSourceModel(&texts);
    proxy.sort(DevUpTableModel::ColAddress, Qt::AscendingOrder);
    QStringList mixed;
    for (int row = 0; row < proxy.rowCount(); ++row) {
        mixed << proxy.index(row, DevUpTableModel::ColAddress).data().toString();
    }
    EXPECT_EQ(mixed, (QStringList{QStringLiteral("10.0.0.9"), QStringLiteral("a-host"), QStringLiteral("b-host")}));
}

TEST_F(UpgradeWindow, HeaderBoxFollowsTheShownRows)
{
    DevUpTableView view;
    auto *box = view.horizontalHeader()->findChild<QCheckBox *>();
    ASSERT_NE(box, nullptr);
    QSignalSpy counts(&view, &DevUpTableView::sig_checkedRowCountChanged);
    view.appendRow(camera({QStringLiteral("SN-H1"), QStringLiteral("10.0.4.1")}));
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    tick(&view, QStringLiteral("SN-H1"));
    EXPECT_EQ(box->checkState(), Qt::Checked);
    view.appendRow(camera({QStringLiteral("SN-H2"), QStringLiteral("10.0.4.2")}));
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    box->click();
    EXPECT_EQ(view.getCheckedSerialNumbers().size(), 2);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_EQ(counts.last().value(0).toUInt(), 2u);
    box->click();
    EXPECT_TRUE(view.getCheckedSerialNumbers().isEmpty());
    view.removeRow(QStringLiteral("SN-H1"));
    view.removeRow(QStringLiteral("SN-H2"));
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
}

TEST_F(UpgradeWindow, RowsAndCells)
{
    DevUpTableView view;
    DevUpTableModel *model = view.tableModel();
    QSignalSpy rows(model, &DevUpTableModel::sig_rowCountChanged);
    auto odd = camera({QStringLiteral("SN-T1"), QStringLiteral("10.0.5.1"), QStringLiteral("B"), QStringLiteral("V1.0.0"),
                       0, true, 0x1234u});
    view.appendRow(odd);
    EXPECT_TRUE(model->item(0, DevUpTableModel::ColType)->text().isEmpty());
    EXPECT_EQ(model->item(0, DevUpTableModel::ColModel)->text(), QStringLiteral("A"));
    // The device's own connection state, not yet connected: red.
    QStandardItem *status = model->item(0, DevUpTableModel::ColStatus);
    EXPECT_EQ(status->text(), IPCHelper::getChannelStatusText(odd->getConnectStatus()));
    EXPECT_NE(odd->getConnectStatus(), ConnectSucceed);
    EXPECT_EQ(status->foreground().color(), QColor(AppData::StatusOtherColor));
    AppData::ShowFullModel = 1;
    EXPECT_EQ(view.updateRows(), 1);
    EXPECT_EQ(model->item(0, DevUpTableModel::ColModel)->text(), QStringLiteral("B-A"));
    EXPECT_TRUE(model->item(0, DevUpTableModel::ColType)->text().isEmpty());
    AppData::ShowFullModel = 0;

    // Texts that fill their fields to the last byte are read within them.
    WyvDevSrchUserData record = odd->getUserData();
    std::memset(record.softwareVersion, 'v', sizeof record.softwareVersion);
    odd->setUserData(record);
    view.updateRows();
    EXPECT_EQ(model->item(0, DevUpTableModel::ColVersion)->text(), QString(int(sizeof record.softwareVersion), 'v'));

    view.appendRow(odd);
    EXPECT_EQ(model->rowCount(), 2);
    view.appendRow(nullptr);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(capturedLog()->count(QStringLiteral("(dutmdl)")), 1);
    view.removeRow(QStringLiteral("SN-UNLISTED"));
    EXPECT_EQ(model->rowCount(), 2);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.last().value(0).toUInt(), 2u);
}

// ---- screenshots ----

TEST(DeviceDialogsXvfbChild, DISABLED_ShowAndShoot)
{
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    helpertest::ensureApp();
    AppData::setGroups({GroupPara{QStringLiteral("Default"), {}}});
    QWidget page;
    page.resize(947, 802);
    FrmAddDevice add(&page);
    add.resize(page.size());
    add.resetFields();
    add.show();
    const QImage addShot = helpertest::showAndGrab(&page);
    ASSERT_FALSE(addShot.isNull());
    EXPECT_TRUE(addShot.save(helpertest::screenshotPath(QStringLiteral("frmadddevice.png"))));

    FrmDevUpgrade window;
    auto dev = ostrel_test::makeDevice(DeviceFields{QStringLiteral("SN-SHOT"), QStringLiteral("192.168.1.64"), {}});
    window.appendDevice(dev);
    const QImage upgradeShot = helpertest::showAndGrab(&window);
    ASSERT_FALSE(upgradeShot.isNull());
    EXPECT_TRUE(upgradeShot.save(helpertest::screenshotPath(QStringLiteral("frmdevupgrade.png"))));
}

TEST(DeviceDialogsOnXvfb, Screenshots)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    }
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    for (const char *name : {"frmadddevice.png", "frmdevupgrade.png"}) {
        QFile::remove(shots + QLatin1Char('/') + QString::fromLatin1(name));
    }
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1280x1024x24"),
        helpertest::selfChildCommand(QStringLiteral("DeviceDialogsXvfbChild.DISABLED_ShowAndShoot")),
        helpertest::xvfbChildEnvironment(kXvfbChild, shots), 120000);
    ASSERT_TRUE(helpertest::passedOneTest(child)) << child.output.toStdString();
    EXPECT_GE(QImage(shots + QStringLiteral("/frmadddevice.png")).width(), 947);
    EXPECT_GE(QImage(shots + QStringLiteral("/frmdevupgrade.png")).width(), 1150);
}

}  // namespace
