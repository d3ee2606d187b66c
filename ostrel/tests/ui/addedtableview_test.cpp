// The added-device table over real added devices, with the firmware
// catalogue fetched by the process-wide keeper from a real FTPS server
// (tools/fake_ftps): the firmware and status cells, the held command result,
// the three buttons clicked for real offscreen, the filter, and a
// screenshot of both device tables on Xvfb.
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include "catalogue_testing.h"
#include "checkboxheaderview.h"
#include "devdialogs_testing.h"
#include "ipc/fwonlineupgrader.h"
#include "scripted_device/scriptedstreamdevice.h"
#include "support/capturedlog.h"
#include "testgui/xvfbchild.h"
#include "ui/frmdevadded/addedtablemodel.h"
#include "ui/frmdevadded/addedtableview.h"
#include "ui/frmdevsrch/tableviewbtndelegate.h"
#include "ui/frmdevsrch/srchtablemodel.h"
#include "ui/frmdevsrch/srchtableview.h"

namespace {

using ostrel_test::DeviceFields;

const char kXvfbChild[] = "addedtableview_xvfb";

catalogue_testing::Catalogue *catalogue()
{
    // Built on first use and never deleted, so one server serves the whole program. IPC-NEW is
    // newer than the V1.0.0 that camera() gives its devices; IPC-MARK has markup in its version.
    static auto *one = new catalogue_testing::Catalogue(
        "[IPC-NEW]\nversion=V1.2.4\nurl=ftp://127.0.0.1/img/new.rom\n"
        "[IPC-MARK]\nversion=V9<b>x</b>\nurl=ftp://127.0.0.1/img/mark.rom\n");
    return one;
}

// Must stay the first base of AddedTable: bases are built in the order they are listed and before
// members, so the application exists before the device-table fixture and before the view, a widget
// that cannot be created without one.
struct AppFirst {
    AppFirst() { helpertest::ensureApp(); }
};

// By default an online device in group "Default" whose model has a newer version in the catalogue;
// a test overrides only what its case is about.
struct Camera {
    Camera(QString sn, QString ip, int odm = 0, QString model2 = QStringLiteral("IPC-NEW"))
        : sn(std::move(sn)), ip(std::move(ip)), odm(odm), model2(std::move(model2))
    {
    }

    QString sn;
    QString ip;
    int odm;
    QString model2;
    QString group = QStringLiteral("Default");
    bool online = true;
};

// The text a tooltip shows once its markup is rendered.
QString shownToolTip(const QModelIndex &cell)
{
    QTextDocument document;
    document.setHtml(cell.data(Qt::ToolTipRole).toString());
    return document.toPlainText().trimmed();
}

class AddedTable : private AppFirst, public devdialogs::DeviceTablesFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(catalogue()->started) << catalogue()->why;
        DeviceTablesFixture::SetUp();
        // A static local, so the fetch runs once per process and later tests reuse its outcome; if
        // it failed, each later test of this fixture stops here too.
        static const bool fetched = FwOnlineUpgrader::Instance()->getFirmwareInfoFromServer();
        ASSERT_TRUE(fetched) << capturedLog()->messages().join(QLatin1Char('\n')).toStdString();
        AppData::ShowFullModel = 0;
        capturedLog()->clear();
        view.resize(2200, 400);
        view.show();
    }

    QByteArray moreSettings() const override { return catalogue()->settings(); }

    // Puts one device into both the added-device table and the view. The link state and the record
    // are completed before appendRow(), because the SN-MARK check reads the new row's cells
    // without updateRows() in between.
    QSharedPointer<WyvNetDevice> camera(const Camera &c)
    {
        ScriptedStreamDevice *link = nullptr;
        auto dev = ostrel_test::makeStreamDevice(DeviceFields{c.sn, c.ip, {}, c.group}, &link);
        EXPECT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev));
        link->setConnectStatus(c.online ? ConnectSucceed : ConnectTimeout);
        WyvDevSrchUserData record = dev->getUserData();
        ostrel_test::putText(record.deviceModel, QStringLiteral("A1"));
        ostrel_test::putText(record.deviceModel2, c.model2);
        ostrel_test::putText(record.softwareVersion, QStringLiteral("V1.0.0"));
        record.odm = c.odm;
        record.deviceType = WyvDeviceTypeIpc;
        dev->setUserData(record);
        view.appendRow(dev);
        return dev;
    }

    // Searches the model the view shows, so the row number follows the current sorting, and a row
    // hidden by the filter is not found. An unknown serial gives an invalid index, for which
    // text() returns an empty string.
    QModelIndex cell(const QString &sn, int column) const
    {
        const QAbstractItemModel *shown = view.model();
        for (int row = 0; row < shown->rowCount(); ++row) {
            if (shown->index(row, AddedTableModel::ColSerial).data().toString() == sn) {
                return shown->index(row, column);
            }
        }
        return {};
    }

    QString text(const QString &sn, int column) const { return cell(sn, column).data().toString(); }

    QColor colour(const QString &sn, int column) const
    {
        return cell(sn, column).data(Qt::ForegroundRole).value<QBrush>().color();
    }

    // Clicks button i of a row's "Operation" cell with the real mouse.
    void clickButton(const QString &sn, int i)
    {
        const QModelIndex operation = cell(sn, AddedTableModel::ColOperation);
        // Needed before visualRect(), which reports viewport coordinates: a cell scrolled out of
        // sight would give a point that the click cannot hit.
        view.scrollTo(operation);
        // A separate delegate computes the rectangle of button i within the cell. It gets three
        // buttons, as many as the tests click, so that index i means the same button in both.
        TableViewBtnDelegate probe;
        probe.setButtons({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QString());
        const QPoint at = probe.buttonRect(view.visualRect(operation), i).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    AddedTableView view;
};

TEST_F(AddedTable, FirmwareAndStatusCellsFollowTheCatalogueAndTheLink)
{
    camera({QStringLiteral("SN-NEW"), QStringLiteral("10.0.0.1")});
    camera({QStringLiteral("SN-ODM"), QStringLiteral("10.0.0.2"), 1});
    Camera offline{QStringLiteral("SN-OFF"), QStringLiteral("10.0.0.3"), 0, QStringLiteral("IPC-NONE")};
    offline.online = false;
    camera(offline);
    view.updateRows();
    struct Case {
        const char *sn;
        QString firmware;
        QString firmwareColour;
        QString tip;
        QString statusColour;
    };
    // All three run V1.0.0. SN-NEW is offered V1.2.4; SN-ODM has the same model but odm 1, and is
    // offered nothing; SN-OFF has a model that the catalogue lacks, and its timed-out link changes
    // the status colour.
    for (const Case &c : {Case{"SN-NEW", QStringLiteral("New version detected"), AppData::StatusConnectedColor,
                               QStringLiteral("New version V1.2.4"), AppData::StatusConnectedColor},
                          Case{"SN-ODM", QStringLiteral("No upgrade version"), AppData::FirmwareCurrentColor, {},
                               AppData::StatusConnectedColor},
                          Case{"SN-OFF", QStringLiteral("No upgrade version"), AppData::FirmwareCurrentColor, {},
                               AppData::StatusOtherColor}}) {
        SCOPED_TRACE(c.sn);
        const QString sn = QString::fromLatin1(c.sn);
        EXPECT_EQ(text(sn, AddedTableModel::ColFirmware), c.firmware);
        EXPECT_EQ(colour(sn, AddedTableModel::ColFirmware), QColor(c.firmwareColour));
        EXPECT_EQ(shownToolTip(cell(sn, AddedTableModel::ColFirmware)), c.tip);
        EXPECT_EQ(colour(sn, AddedTableModel::ColStatus), QColor(c.statusColour));
    }
    EXPECT_EQ(text(QStringLiteral("SN-NEW"), AddedTableModel::ColStatus), IPCHelper::getChannelStatusText(ConnectSucceed));
    EXPECT_EQ(text(QStringLiteral("SN-NEW"), AddedTableModel::ColGroup), QStringLiteral("Default"));

    // The keeper drops a catalogue entry whose version holds markup, so no
    // markup ever reaches the cell or its tooltip.
    camera({QStringLiteral("SN-MARK"), QStringLiteral("10.0.0.4"), 0, QStringLiteral("IPC-MARK")});
    const QModelIndex marked = cell(QStringLiteral("SN-MARK"), AddedTableModel::ColFirmware);
    EXPECT_EQ(marked.data().toString(), QStringLiteral("No upgrade version"));
    EXPECT_TRUE(marked.data(Qt::ToolTipRole).toString().isEmpty());
}

TEST_F(AddedTable, CommandResultHoldsTheFirmwareCell)
{
    camera({QStringLiteral("SN-A"), QStringLiteral("10.0.0.1")});
    const QString sn = QStringLiteral("SN-A");
    view.setUpgradeState(sn, 2, QStringLiteral("Upgrade failed"));
    // The result must survive 31 updates although the catalogue has a newer version for this
    // device: a count going from 30 down to 0 gives 31 held updates, and the 32nd brings the
    // catalogue text back.
    for (int update = 1; update <= 31; ++update) {
        view.updateRows();
        ASSERT_EQ(text(sn, AddedTableModel::ColFirmware), QStringLiteral("Upgrade failed")) << update;
        ASSERT_EQ(colour(sn, AddedTableModel::ColFirmware), QColor(AppData::StatusOtherColor)) << update;
    }
    view.updateRows();
    EXPECT_EQ(text(sn, AddedTableModel::ColFirmware), QStringLiteral("New version detected"));
    EXPECT_EQ(colour(sn, AddedTableModel::ColFirmware), QColor(AppData::StatusConnectedColor));

    // Another state is light grey; a second call restarts the count at 30.
    view.setUpgradeState(sn, 0, QStringLiteral("Upgrading"));
    EXPECT_EQ(colour(sn, AddedTableModel::ColFirmware), QColor(AppData::ConfigListColor));
    for (int update = 0; update < 20; ++update) {
        view.updateRows();
    }
    view.setUpgradeState(sn, 0, QStringLiteral("Still upgrading"));
    // Without a restart, the 20 updates already done would leave 11 of the 31, and the catalogue
    // text would be back on the 12th update of this loop.
    for (int update = 0; update < 31; ++update) {
        view.updateRows();
    }
    EXPECT_EQ(text(sn, AddedTableModel::ColFirmware), QStringLiteral("Still upgrading"));
    view.updateRows();
    EXPECT_EQ(text(sn, AddedTableModel::ColFirmware), QStringLiteral("New version detected"));

    // An unknown serial changes nothing; a re-added serial inherits its count.
    view.setUpgradeState(QStringLiteral("NOPE"), 2, QStringLiteral("x"));
    view.setUpgradeState(sn, 2, QStringLiteral("Held"));
    // Takes the row out of the view only; the device stays in the added-device table, where
    // getAddedDevice() finds it again below.
    view.removeRow(sn);
    EXPECT_EQ(view.tableModel()->rowCount(), 0);
    view.appendRow(IPCHelper::getAddedDevice(sn));
    // The new row does not get the old row's "Held" text, and since the count for this serial is
    // still running, neither appendRow() nor the next update fills the cell from the catalogue.
    EXPECT_TRUE(text(sn, AddedTableModel::ColFirmware).isEmpty());
    view.updateRows();
    EXPECT_TRUE(text(sn, AddedTableModel::ColFirmware).isEmpty());

    view.appendRow(nullptr);
    EXPECT_TRUE(capturedLog()->contains(QStringLiteral("(adtbmd) dev is null")));
}

TEST_F(AddedTable, ButtonsActOnlyWhileEnabled)
{
    camera({QStringLiteral("SN-A"), QStringLiteral("10.0.0.1")});
    // The clicks go to this second device, so a signal carrying the first row's serial would be
    // noticed.
    camera({QStringLiteral("SN-B"), QStringLiteral("10.0.0.2")});
    QSignalSpy edit(&view, &AddedTableView::sig_btnEditDevClicked);
    QSignalSpy net(&view, &AddedTableView::sig_btnNetConfigClicked);
    QSignalSpy remove(&view, &AddedTableView::sig_btnRemoveDevClicked);
    view.setButtonsEnabled(false);
    for (int i = 0; i < 3; ++i) {
        clickButton(QStringLiteral("SN-B"), i);
    }
    EXPECT_EQ(edit.count() + net.count() + remove.count(), 0);
    view.setButtonsEnabled(true);
    for (int i = 0; i < 3; ++i) {
        clickButton(QStringLiteral("SN-B"), i);
    }
    for (QSignalSpy *spy : {&edit, &net, &remove}) {
        // Three clicks must be spread over the three signals, one each; a signal that stayed
        // silent or came twice fails here.
        ASSERT_EQ(spy->count(), 1);
        EXPECT_EQ(spy->at(0).at(0).toString(), QStringLiteral("SN-B"));
    }
}

TEST_F(AddedTable, FilterCoversGroupAndStatusAndAddressesSortAsNumbers)
{
    Camera hall{QStringLiteral("SN-HALL"), QStringLiteral("192.168.1.2")};
    hall.group = QStringLiteral("Hall");
    camera(hall);
    Camera off{QStringLiteral("SN-OFF"), QStringLiteral("10.0.0.9")};
    off.online = false;
    camera(off);
    camera({QStringLiteral("SN-C"), QStringLiteral("192.168.1.10")});
    view.updateRows();
    struct Case {
        QString filter;
        QStringList serials;
    };
    const QString offline = IPCHelper::getChannelStatusText(ConnectTimeout);
    // Lower-case "hall" must find SN-HALL, so case is ignored; the offline text finds the one
    // timed-out device; "Operation", the name of the button column, must match no row.
    for (const Case &c : {Case{QStringLiteral("hall"), {QStringLiteral("SN-HALL")}},
                          Case{offline, {QStringLiteral("SN-OFF")}}, Case{QStringLiteral("Operation"), {}}}) {
        view.setFilterText(c.filter);
        QStringList serials;
        for (int row = 0; row < view.model()->rowCount(); ++row) {
            serials << view.model()->index(row, AddedTableModel::ColSerial).data().toString();
        }
        EXPECT_EQ(serials, c.serials) << c.filter.toStdString();
    }
    // The header box over the filter ticks the shown row only, and the
    // hidden ticked rows still count.
    view.setFilterText(QStringLiteral("hall"));
    // The cast relies on the view having a CheckBoxHeaderView as its horizontal header. Emitting
    // the header's signal stands for a click on its box.
    auto *header = static_cast<CheckBoxHeaderView *>(view.horizontalHeader());
    emit header->sig_checkBoxChanged(Qt::Checked);
    view.setFilterText(QString());
    EXPECT_EQ(view.getCheckedSerialNumbers(), QStringList({QStringLiteral("SN-HALL")}));
    // Sorted as plain text, the address ending in .10 would come before the one ending in .2,
    // because 1 is less than 2 at the first differing character; by number, 2 comes before 10.
    header->setSortIndicator(AddedTableModel::ColAddress, Qt::AscendingOrder);
    QStringList addresses;
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        addresses << view.model()->index(row, AddedTableModel::ColAddress).data().toString();
    }
    EXPECT_EQ(addresses, QStringList({QStringLiteral("10.0.0.9"), QStringLiteral("192.168.1.2"),
                                      QStringLiteral("192.168.1.10")}));
}

// ---- screenshots ----

TEST(DeviceTablesXvfbChild, DISABLED_ShowAndShoot)
{
    // The DISABLED_ prefix keeps this test out of ordinary runs; the Screenshot test starts it by
    // name in a child process, and this check stops it when it was started in another way.
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    helpertest::ensureApp();
    ostrel_test::clearDeviceTables();
    QWidget page;
    page.resize(1270, 700);
    SrchTableView found(&page);
    found.setGeometry(0, 0, 1270, 340);
    AddedTableView added(&page);
    added.setGeometry(0, 350, 1270, 340);
    for (int i = 1; i <= 3; ++i) {
        const QString sn = QStringLiteral("SN-SHOT-%1").arg(i);
        auto dev = ostrel_test::makeDevice(DeviceFields{sn, QStringLiteral("192.168.1.%1").arg(60 + i), {}});
        // The searched-device view is given just a serial, so the device is put in the searched
        // table first; the added view gets the handle itself.
        IPCHelper::insertDeviceToHash(DEV_LIST_SEARCHED, dev);
        found.appendRow(sn);
        added.appendRow(dev);
    }
    found.onEntered(found.model()->index(1, 1));
    added.onEntered(added.model()->index(1, 1));
    page.show();
    // The button columns are the last ones: scrolled into sight.
    found.scrollTo(found.model()->index(0, SrchTableModel::ColOperation));
    added.scrollTo(added.model()->index(0, AddedTableModel::ColOperation));
    const QImage shot = helpertest::showAndGrab(&page);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(helpertest::screenshotPath(QStringLiteral("devicetables.png"))));
}

TEST(DeviceTablesOnXvfb, Screenshot)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    }
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    // Removes the picture of an earlier run, so the size check at the end can be met only by a
    // file from this one.
    QFile::remove(shots + QStringLiteral("/devicetables.png"));
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1280x1024x24"),
        helpertest::selfChildCommand(QStringLiteral("DeviceTablesXvfbChild.DISABLED_ShowAndShoot")),
        helpertest::xvfbChildEnvironment(kXvfbChild, shots), 120000);
    // Comes before the picture is read, so that a child that crashed or ran no test is reported
    // with its output, not as a missing picture.
    ASSERT_TRUE(helpertest::passedOneTest(child)) << child.output.toStdString();
    // A missing or unreadable file loads as a null image of width 0 and fails here too.
    EXPECT_GE(QImage(shots + QStringLiteral("/devicetables.png")).width(), 1270);
}

}  // namespace
