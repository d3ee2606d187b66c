// The two record device tables offscreen over real added devices
// (tools/scripted_device): their cells and colours, address order, the
// record icon that follows the worker's signal, and the ticks of the add
// table with its header box.
#include <QCheckBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "checkboxheaderview.h"
#include "devdialogs_testing.h"
#include "ipc/ipcevent.h"
#include "scripted_device/scriptedstreamdevice.h"
#include "support/capturedlog.h"
#include "support/qtprinters.h"
#include "testgui/pixel_checks.h"
#include "testsupport/wait_qt.h"
#include "ui/frmrecordschedule/addrecordtable/addrecordtablemodel.h"
#include "ui/frmrecordschedule/addrecordtable/addrecordtableview.h"
#include "ui/frmrecordschedule/recordtable/recordtablemodel.h"
#include "ui/frmrecordschedule/recordtable/recordtableview.h"

// Q_INIT_RESOURCE declares an external function and so cannot be used inside a namespace, which is
// why this wrapper stands outside the anonymous one.
static void initClientResources()
{
    Q_INIT_RESOURCE(ostrel);
}

namespace {

using ostrel::testsupport::waitUntilPumping;
using ostrel_test::DeviceFields;

const QColor kRecordRed(QStringLiteral("#f5252c"));

// The last two defaults let tests that care only about addresses give three fields and get an
// online IPC.
struct Camera {
    QString sn;
    QString ip;
    QString alias;
    uint32_t type = WyvDeviceTypeIpc;
    bool online = true;
};

class RecordTables : public devdialogs::DeviceTablesFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, and the log is cleared last, so that the exact line counts
        // in the tests leave out anything logged during set-up.
        DeviceTablesFixture::SetUp();
        initClientResources();
        capturedLog()->clear();
    }

    // The result may be dropped, as most callers do, because the added list keeps the device.
    // Serial numbers must differ within a test: a repeated one would overwrite its entry in links.
    // The insertion uses EXPECT because gtest's ASSERT needs a function that returns void.
    QSharedPointer<WyvNetDevice> camera(const Camera &c)
    {
        DeviceFields fields{c.sn, c.ip, c.alias};
        auto dev = ostrel_test::makeStreamDevice(fields, &links[c.sn]);
        EXPECT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev));
        links[c.sn]->setConnectStatus(c.online ? ConnectSucceed : ConnectTimeout);
        // The user data is a copy, so the changed type reaches the device only through
        // setUserData.
        WyvDevSrchUserData record = dev->getUserData();
        record.deviceType = c.type;
        dev->setUserData(record);
        return dev;
    }

    // Scripted devices by serial number, for changing their status after creation. The pointers
    // own nothing.
    QMap<QString, ScriptedStreamDevice *> links;
};

// The texts of a row of the view's shown order, all six columns.
QStringList shownRow(const QAbstractItemView &view, int row)
{
    QStringList texts;
    for (int column = 0; column < view.model()->columnCount(); ++column) {
        // A cell that shows an icon or a tick instead of text gives an empty string, which is why
        // the Record State and tick columns appear as "" in the expected rows.
        texts << view.model()->index(row, column).data().toString();
    }
    return texts;
}

// A cell without a foreground yields a default brush, which is black, so a missing colour fails
// the comparison instead of going unnoticed.
QColor foreground(const QAbstractItemView &view, int row, int column)
{
    return view.model()->index(row, column).data(Qt::ForegroundRole).value<QBrush>().color();
}

int pixelsOf(const QImage &image, const QColor &colour)
{
    return helpertest::countPixels(image, image.rect(), colour);
}

// Strong red of the record-on icon, whatever the anti-aliasing did at its rim.
int redPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits admit a range of reds, so use this on the Record State cell only: the
            // timeout text colour #dc4d4d is (220, 77, 77) and would count as well.
            count += (c.red() > 200 && c.green() < 80 && c.blue() < 80) ? 1 : 0;
        }
    }
    return count;
}

// visualRect is in viewport coordinates, so the viewport is grabbed and not the view. Each call
// paints the cell anew, and the row is counted in the shown order.
QImage cellImage(QTableView &view, int row, int column)
{
    return view.viewport()->grab(view.visualRect(view.model()->index(row, column))).toImage();
}

// The event goes straight to the viewport without moving a real cursor. sendEvent handles it
// before returning, so callers can check the effect at once and the event may live on the stack.
void hover(QTableView &view, int row, int column)
{
    const QPoint pos = view.visualRect(view.model()->index(row, column)).center();
    QMouseEvent move(QEvent::MouseMove, pos, view.viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
}

TEST_F(RecordTables, CellsColoursAndRefresh)
{
    camera({QStringLiteral("SN-A"), QStringLiteral("10.0.0.5"), QStringLiteral("Gate"), WyvDeviceTypeIpc, true});
    auto nvr = camera({QStringLiteral("SN-B"), QStringLiteral("10.0.0.6"), QStringLiteral("Store"),
                       WyvDeviceTypeNvr, false});
    // Type 7 has no text, so its cell stays empty, and the markup in the alias must come out as
    // plain characters.
    camera({QStringLiteral("SN-C"), QStringLiteral("10.0.0.7"), QStringLiteral("<b>x</b>"), 7, true});

    // The cameras are added before the rows because appendRow looks the device up by its serial
    // number and adds nothing when it finds none.
    RecordTableView record;
    AddRecordTableView add;
    for (const char *sn : {"SN-A", "SN-B", "SN-C"}) {
        record.appendRow(QString::fromLatin1(sn));
        add.appendRow(QString::fromLatin1(sn));
    }
    const QString ok = IPCHelper::getChannelStatusText(ConnectSucceed);
    const QString timeout = IPCHelper::getChannelStatusText(ConnectTimeout);
    EXPECT_EQ(shownRow(record, 0), (QStringList{"10.0.0.5", "Gate", "IPC", "", ok, "SN-A"}));
    EXPECT_EQ(shownRow(record, 1), (QStringList{"10.0.0.6", "Store", "NVR", "", timeout, "SN-B"}));
    EXPECT_EQ(shownRow(record, 2), (QStringList{"10.0.0.7", "<b>x</b>", "", "", ok, "SN-C"}));
    // The tick column comes first here, which moves address, name and type one column to the right
    // of the record table's. Status and serial number stay in columns 4 and 5 in both tables.
    EXPECT_EQ(shownRow(add, 0), (QStringList{"", "10.0.0.5", "Gate", "IPC", ok, "SN-A"}));
    EXPECT_EQ(shownRow(add, 1), (QStringList{"", "10.0.0.6", "Store", "NVR", timeout, "SN-B"}));
    EXPECT_EQ(foreground(record, 0, RecordTableModel::ColConnectState), QColor("#269638"));
    EXPECT_EQ(foreground(record, 1, RecordTableModel::ColConnectState), QColor("#dc4d4d"));
    EXPECT_EQ(foreground(add, 0, AddRecordTableModel::ColState), QColor("#269638"));
    EXPECT_EQ(foreground(add, 1, AddRecordTableModel::ColState), QColor("#dc4d4d"));
    EXPECT_EQ(record.model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Record State"));
    EXPECT_EQ(add.model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("State"));
    EXPECT_EQ(record.model()->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(add.model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // A refresh takes the new status and name; a type that reads empty now
    // keeps what the cell showed.
    links[QStringLiteral("SN-B")]->setConnectStatus(ConnectSucceed);
    nvr->setAlias(QStringLiteral("Store 2"));
    WyvDevSrchUserData changed = nvr->getUserData();
    // Type 9 has no text, just like 7 above. The third row had nothing earlier to keep and stayed
    // empty, while this one goes on showing NVR.
    changed.deviceType = 9;
    nvr->setUserData(changed);
    record.updateRows();
    add.updateRows();
    EXPECT_EQ(shownRow(record, 1), (QStringList{"10.0.0.6", "Store 2", "NVR", "", ok, "SN-B"}));
    EXPECT_EQ(shownRow(add, 1), (QStringList{"", "10.0.0.6", "Store 2", "NVR", ok, "SN-B"}));
    EXPECT_EQ(foreground(record, 1, RecordTableModel::ColConnectState), QColor("#269638"));
    EXPECT_EQ(foreground(add, 1, AddRecordTableModel::ColState), QColor("#269638"));

    // A serial number without an added device adds nothing and says so.
    record.appendRow(QStringLiteral("SN-NONE"));
    add.appendRow(QStringLiteral("SN-NONE"));
    EXPECT_EQ(record.rowCount(), 3);
    EXPECT_EQ(add.model()->rowCount(), 3);
    // Each model logs with its own prefix, so the two counts prove that both tables reported the
    // unknown device, once each.
    EXPECT_EQ(capturedLog()->count(QStringLiteral("(rcdtbmd) dev is null")), 1);
    EXPECT_EQ(capturedLog()->count(QStringLiteral("(adrcdtbmd) dev is null")), 1);
}

TEST_F(RecordTables, AddressesSortAsNumbers)
{
    const QStringList ips{"192.168.1.1", "zeta", "10.0.0.10", "alpha", "10.0.0.2"};
    for (int i = 0; i < ips.size(); ++i) {
        camera({QStringLiteral("SN-%1").arg(i), ips.at(i), QString()});
    }
    RecordTableView record;
    AddRecordTableView add;
    for (int i = 0; i < ips.size(); ++i) {
        record.appendRow(QStringLiteral("SN-%1").arg(i));
        add.appendRow(QStringLiteral("SN-%1").arg(i));
    }
    struct Case {
        QTableView *view;
        int column;
    };
    // The address is column 0 in the record table and 1 in the add table, so the traced column
    // number also tells which table failed.
    for (const Case &c : {Case{&record, RecordTableModel::ColIp}, Case{&add, AddRecordTableModel::ColIp}}) {
        SCOPED_TRACE(c.column);
        // Insertion order until the user picks a header.
        EXPECT_EQ(c.view->model()->index(0, c.column).data().toString(), QStringLiteral("192.168.1.1"));
        // Moving the sort indicator makes the view sort, as a click on the header would.
        c.view->horizontalHeader()->setSortIndicator(c.column, Qt::AscendingOrder);
        QStringList order;
        for (int row = 0; row < c.view->model()->rowCount(); ++row) {
            order << c.view->model()->index(row, c.column).data().toString();
        }
        EXPECT_EQ(order, (QStringList{"10.0.0.2", "10.0.0.10", "192.168.1.1", "alpha", "zeta"}));
    }
}

TEST_F(RecordTables, RecordIconFollowsTheWorker)
{
    camera({QStringLiteral("SN-A"), QStringLiteral("10.0.0.5"), QString()});
    camera({QStringLiteral("SN-B"), QStringLiteral("10.0.0.6"), QString()});
    camera({QStringLiteral("SN-LATE"), QStringLiteral("10.0.0.7"), QString()});
    RecordTableView view;
    // The checks count painted pixels, so the view is shown and made wide enough for its columns
    // to lie inside the viewport.
    view.resize(1900, 300);
    view.show();
    view.appendRow(QStringLiteral("SN-A"));
    view.appendRow(QStringLiteral("SN-B"));
    // An added device alone shows no red, so red found later must come from the worker's signal.
    EXPECT_EQ(redPixels(cellImage(view, 0, RecordTableModel::ColRecordState)), 0);

    // The worker's signal arrives queued, as from its own thread.
    QMetaObject::invokeMethod(IPCEvent::Instance(), "sig_updateRecordState", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("SN-B")), Q_ARG(bool, true));
    // A queued call is delivered only when events are processed, so the wait pumps them and grabs
    // the cell again on every poll.
    ASSERT_TRUE(waitUntilPumping([&] { return redPixels(cellImage(view, 1, RecordTableModel::ColRecordState)) > 0; }));
    // The signal carries a serial number, and only the row of that device may change.
    EXPECT_EQ(redPixels(cellImage(view, 0, RecordTableModel::ColRecordState)), 0);

    // Recording before its row exists: the icon shows once the mouse passes.
    emit IPCEvent::Instance()->sig_updateRecordState(QStringLiteral("SN-LATE"), true);
    view.appendRow(QStringLiteral("SN-LATE"));
    EXPECT_EQ(redPixels(cellImage(view, 2, RecordTableModel::ColRecordState)), 0);
    // The grab above already painted the row without red, so a repaint is not enough: the row
    // takes up the remembered state when the mouse moves. Passing over row 0 is sufficient for row
    // 2.
    hover(view, 0, 1);
    EXPECT_GT(redPixels(cellImage(view, 2, RecordTableModel::ColRecordState)), 0);
    // The refresh by the mouse must not lose the icon of a row that was already recording.
    EXPECT_GT(redPixels(cellImage(view, 1, RecordTableModel::ColRecordState)), 0);
    // The row under the mouse takes the hover background.
    EXPECT_GT(pixelsOf(cellImage(view, 0, RecordTableModel::ColIp), QColor("#1d2a3d")), 0);
    EXPECT_EQ(pixelsOf(cellImage(view, 2, RecordTableModel::ColIp), QColor("#1d2a3d")), 0);

    // Stopping clears it again; removing a row forgets the device's state.
    emit IPCEvent::Instance()->sig_updateRecordState(QStringLiteral("SN-B"), false);
    // Read without pumping events: a signal emitted from this thread takes effect before emit
    // returns.
    EXPECT_EQ(redPixels(cellImage(view, 1, RecordTableModel::ColRecordState)), 0);
    view.removeRow(QStringLiteral("SN-LATE"));
    view.appendRow(QStringLiteral("SN-LATE"));
    // This mouse move would bring the icon back if the state were still remembered, as it did for
    // the same device above. No red therefore means that removeRow dropped it.
    hover(view, 1, 1);
    EXPECT_EQ(redPixels(cellImage(view, 2, RecordTableModel::ColRecordState)), 0);
}

TEST_F(RecordTables, RemovalsAndSelection)
{
    for (int i = 0; i < 3; ++i) {
        camera({QStringLiteral("SN-%1").arg(i), QStringLiteral("10.0.0.%1").arg(i + 1), QString()});
    }
    RecordTableView view;
    for (int i = 0; i < 3; ++i) {
        view.appendRow(QStringLiteral("SN-%1").arg(i));
    }
    // Created after the rows are appended, so its count covers the removals only.
    QSignalSpy counts(view.tableModel(), &RecordTableModel::sig_rowCountChanged);
    view.removeRow(QStringLiteral("SN-UNLISTED"));
    // Removing a serial number that is not listed still emits the signal, with the unchanged count
    // of 3.
    ASSERT_EQ(counts.count(), 1);
    EXPECT_EQ(counts.at(0).at(0).toUInt(), 3u);
    view.removeRow(QStringLiteral("SN-1"));
    ASSERT_EQ(counts.count(), 2);
    EXPECT_EQ(counts.at(1).at(0).toUInt(), 2u);

    EXPECT_TRUE(view.getSelectedSerialNumbers().isEmpty());
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);
    QItemSelectionModel *selection = view.selectionModel();
    // With SN-1 gone, row 1 is SN-2 and row 0 is SN-0. Row 1 is selected first, and the result
    // lists SN-2 first: it follows the order of selection, not that of the rows.
    selection->select(view.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(view.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(view.getSelectedSerialNumbers(), (QStringList{"SN-2", "SN-0"}));
}

TEST_F(RecordTables, AddTableTicksAndHeaderBox)
{
    AddRecordTableView add;
    add.resize(900, 300);
    add.show();
    // The box is found by type alone, so this relies on the header holding a single QCheckBox.
    auto *box = add.horizontalHeader()->findChild<QCheckBox *>();
    ASSERT_NE(box, nullptr);
    // With no rows there is nothing to tick, and the box must fall back to unchecked.
    box->click();
    EXPECT_EQ(box->checkState(), Qt::Unchecked);

    for (int i = 0; i < 3; ++i) {
        camera({QStringLiteral("SN-%1").arg(i), QStringLiteral("10.0.0.%1").arg(3 - i), QString()});
        add.appendRow(QStringLiteral("SN-%1").arg(i));
    }
    box->click();
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_EQ(add.getCheckedSerialNumbers(), (QStringList{"SN-0", "SN-1", "SN-2"}));
    box->click();
    EXPECT_TRUE(add.getCheckedSerialNumbers().isEmpty());

    // Ticks by the rows' own boxes; the shown order does not change the
    // order handed on.
    add.horizontalHeader()->setSortIndicator(AddRecordTableModel::ColIp, Qt::AscendingOrder);
    ASSERT_EQ(add.model()->index(0, AddRecordTableModel::ColSn).data().toString(), QStringLiteral("SN-2"));
    // Shown rows 0 and 2 are SN-2 and SN-0 after the sort, yet getCheckedSerialNumbers must return
    // them in the order they were added.
    for (int row : {0, 2}) {
        const QModelIndex tick = add.model()->index(row, AddRecordTableModel::ColCheck);
        add.model()->setData(tick, Qt::Checked, Qt::CheckStateRole);
        // setData raises no click, so the signal that a mouse click on the cell would send is
        // emitted by hand.
        emit add.clicked(tick);
    }
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(add.getCheckedSerialNumbers(), (QStringList{"SN-0", "SN-2"}));

    // A ticked row that leaves and comes back comes back unticked.
    add.removeRow(QStringLiteral("SN-2"));
    // One of the two remaining rows is ticked, so the box stays partial; after SN-2 returns
    // unticked it is one of three.
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    add.appendRow(QStringLiteral("SN-2"));
    EXPECT_EQ(add.getCheckedSerialNumbers(), (QStringList{"SN-0"}));
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
}

}  // namespace
