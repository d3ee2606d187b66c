// The search-result table over real search records in the process-wide
// device tables, shown offscreen: filter, orders and their replay, ticks,
// rows, and the double-click add with its group chooser answered for real.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

#include "checkboxheaderview.h"
#include "devdialogs_testing.h"
#include "ipc/ipcevent.h"
#include "support/boxanswerer.h"
#include "support/capturedlog.h"
#include "support/chooseranswerer.h"
#include "support/signalrecorder.h"
#include "ui/frmdevsrch/tableviewbtndelegate.h"
#include "ui/frmdevmgr/frmselectgroup.h"
#include "ui/frmdevsrch/srchtablemodel.h"
#include "ui/frmdevsrch/srchtableview.h"

namespace {

using ostrel_test::BoxAnswerer;
using ostrel_test::ChooserAnswerer;
using ostrel_test::DeviceFields;
using ostrel_test::SignalRecorder;

struct Found {
    Found(QString sn, QString ip, QString model = QStringLiteral("A1"), QString model2 = QStringLiteral("B2"),
          QString cloudId = {}, QString version = QStringLiteral("V1.0.0"))
        : sn(std::move(sn)),
          ip(std::move(ip)),
          model(std::move(model)),
          model2(std::move(model2)),
          cloudId(std::move(cloudId)),
          version(std::move(version))
    {
    }

    QString sn;
    QString ip;
    QString model;
    QString model2;
    QString cloudId;
    QString version;
    uint32_t type = WyvDeviceTypeIpc;
};

// The application exists before the fixture's widgets.
struct AppFirst {
    AppFirst() { helpertest::ensureApp(); }
};

class SearchTable : private AppFirst, public devdialogs::DeviceTablesFixture
{
protected:
    void SetUp() override
    {
        DeviceTablesFixture::SetUp();
        AppData::ShowFullModel = 0;
        AppData::setSystemConfig(SystemConfig{});
        capturedLog()->clear();
        view.resize(1200, 400);
        view.show();
    }

    QSharedPointer<WyvNetDevice> found(const Found &f, DevListIndex list = DEV_LIST_SEARCHED)
    {
        auto dev = add(list, DeviceFields{f.sn, f.ip, {}});
        WyvDevSrchUserData record = dev->getUserData();
        ostrel_test::putText(record.deviceModel, f.model);
        ostrel_test::putText(record.deviceModel2, f.model2);
        ostrel_test::putText(record.cloudId, f.cloudId);
        ostrel_test::putText(record.softwareVersion, f.version);
        record.deviceType = f.type;
        dev->setUserData(record);
        if (list == DEV_LIST_SEARCHED) {
            view.appendRow(f.sn);
        }
        return dev;
    }

    QStringList shownColumn(int column) const
    {
        QStringList texts;
        for (int row = 0; row < view.model()->rowCount(); ++row) {
            texts << view.model()->index(row, column).data().toString();
        }
        return texts;
    }

    void tick(const QString &sn)
    {
        QAbstractItemModel *shown = view.model();
        for (int row = 0; row < shown->rowCount(); ++row) {
            if (shown->index(row, SrchTableModel::ColSerial).data().toString() == sn) {
                const QModelIndex box = shown->index(row, SrchTableModel::ColCheck);
                shown->setData(box, Qt::Checked, Qt::CheckStateRole);
                view.onClicked(box);
                return;
            }
        }
        ADD_FAILURE() << "no row " << sn.toStdString();
    }

    QModelIndex shownRowOf(const QString &sn) const
    {
        const QStringList serials = shownColumn(SrchTableModel::ColSerial);
        return view.model()->index(serials.indexOf(sn), SrchTableModel::ColAddress);
    }

    CheckBoxHeaderView *header() const { return static_cast<CheckBoxHeaderView *>(view.horizontalHeader()); }

    SrchTableView view;
};

TEST_F(SearchTable, FilterSearchesColumnsOneToSixInAnyCase)
{
    found({QStringLiteral("SN-ADDR"), QStringLiteral("192.168.1.2")});
    found({QStringLiteral("SN-MODEL"), QStringLiteral("10.0.0.1"), QStringLiteral("X192.168")});
    found({QStringLiteral("sn-192.168"), QStringLiteral("10.0.0.2")});
    found({QStringLiteral("SN-CLOUD"), QStringLiteral("10.0.0.3"), QStringLiteral("A1"), QStringLiteral("B2"),
           QStringLiteral("CLOUD192.168")});
    found({QStringLiteral("SN-VER"), QStringLiteral("10.0.0.4"), QStringLiteral("A1"), QStringLiteral("B2"), {},
           QStringLiteral("v192.168")});
    found({QStringLiteral("SN-OTHER"), QStringLiteral("10.0.0.5")});
    // The "Operation" cell is never searched, whatever it holds.
    view.tableModel()->item(5, SrchTableModel::ColOperation)->setText(QStringLiteral("192.168"));
    struct Case {
        QString filter;
        int rows;
    };
    for (const Case &c : {Case{QStringLiteral("192.168"), 5}, Case{QStringLiteral("SN-192.168"), 1},
                          Case{QStringLiteral("cloud192"), 1}, Case{QStringLiteral("ipc"), 6},
                          Case{QString(), 6}}) {
        view.setFilterText(c.filter);
        EXPECT_EQ(view.model()->rowCount(), c.rows) << c.filter.toStdString();
    }
    view.setFilterText(QStringLiteral("192.168"));
    EXPECT_FALSE(shownColumn(SrchTableModel::ColSerial).contains(QStringLiteral("SN-OTHER")));
}

TEST_F(SearchTable, AddressesSortAsNumbersAndStepsReplayWhenTheFilterClears)
{
    found({QStringLiteral("S1"), QStringLiteral("192.168.1.10"), QStringLiteral("M-B")});
    found({QStringLiteral("S2"), QStringLiteral("10.0.0.9"), QStringLiteral("M-A")});
    found({QStringLiteral("S3"), QStringLiteral("192.168.1.2"), QStringLiteral("M-B")});
    found({QStringLiteral("S4"), QStringLiteral("192.168.1.2"), QStringLiteral("M-A")});
    header()->setSortIndicator(SrchTableModel::ColAddress, Qt::AscendingOrder);
    EXPECT_EQ(shownColumn(SrchTableModel::ColAddress),
              QStringList({QStringLiteral("10.0.0.9"), QStringLiteral("192.168.1.2"), QStringLiteral("192.168.1.2"),
                           QStringLiteral("192.168.1.10")}));

    // Model, then address; a filter and its clearing replay both steps.
    header()->setSortIndicator(SrchTableModel::ColModel, Qt::AscendingOrder);
    header()->setSortIndicator(SrchTableModel::ColAddress, Qt::AscendingOrder);
    view.setFilterText(QStringLiteral("M-B"));
    EXPECT_EQ(view.model()->rowCount(), 2);
    view.setFilterText(QString());
    EXPECT_EQ(shownColumn(SrchTableModel::ColSerial),
              QStringList({QStringLiteral("S2"), QStringLiteral("S4"), QStringLiteral("S3"), QStringLiteral("S1")}));

    // A text that is no address falls back to text order.
    view.tableModel()->item(1, SrchTableModel::ColAddress)->setText(QStringLiteral("zz"));
    header()->setSortIndicator(SrchTableModel::ColAddress, Qt::DescendingOrder);
    header()->setSortIndicator(SrchTableModel::ColAddress, Qt::AscendingOrder);
    EXPECT_EQ(shownColumn(SrchTableModel::ColAddress).last(), QStringLiteral("zz"));
    view.resetSortIndicator();
    EXPECT_EQ(shownColumn(SrchTableModel::ColSerial),
              QStringList({QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3"), QStringLiteral("S4")}));
}

TEST_F(SearchTable, TicksRowsAndModelText)
{
    QSignalSpy counts(&view, &SrchTableView::sig_checkedRowCountChanged);
    found({QStringLiteral("S1"), QStringLiteral("10.0.0.3"), QStringLiteral("HIDE")});
    found({QStringLiteral("S2"), QStringLiteral("10.0.0.1")});
    found({QStringLiteral("S3"), QStringLiteral("10.0.0.2")});
    header()->setSortIndicator(SrchTableModel::ColAddress, Qt::AscendingOrder);
    tick(QStringLiteral("S1"));
    view.setFilterText(QStringLiteral("A1"));
    ASSERT_EQ(view.model()->rowCount(), 2);
    emit header()->sig_checkBoxChanged(Qt::Checked);
    EXPECT_EQ(counts.last().at(0).toUInt(), 3u);
    EXPECT_EQ(view.getCheckedSerialNumbers(),
              QStringList({QStringLiteral("S2"), QStringLiteral("S3"), QStringLiteral("S1")}));
    view.uncheckAll();
    EXPECT_EQ(view.getCheckedSerialNumbers(), QStringList({QStringLiteral("S1")}));
    EXPECT_EQ(counts.last().at(0).toUInt(), 1u);

    // One serial in several rows, apart or side by side: removing it takes
    // every one of them and leaves the other serials.
    view.setFilterText(QString());
    QSignalSpy rows(&view, &SrchTableView::sig_rowCountChanged);
    view.appendRow(QStringLiteral("S2"));
    view.appendRow(QStringLiteral("S2"));
    SrchTableModel *model = view.tableModel();
    ASSERT_EQ(model->rowCount(), 5);
    view.removeRow(QStringLiteral("S2"));
    QStringList left;
    for (int row = 0; row < model->rowCount(); ++row) {
        left << model->item(row, SrchTableModel::ColSerial)->text();
    }
    EXPECT_EQ(left, QStringList({QStringLiteral("S1"), QStringLiteral("S3")}));
    EXPECT_EQ(rows.count(), 3);
    EXPECT_EQ(rows.last().at(0).toUInt(), 2u);
    view.removeRow(QStringLiteral("S2"));
    EXPECT_EQ(model->rowCount(), 2) << "a serial not shown removes nothing";

    // The model text follows the setting at the next refresh.
    EXPECT_EQ(model->item(1, SrchTableModel::ColModel)->text(), QStringLiteral("A1"));
    AppData::ShowFullModel = 1;
    view.updateRows();
    EXPECT_EQ(model->item(1, SrchTableModel::ColModel)->text(), QStringLiteral("B2-A1"));
    AppData::ShowFullModel = 0;
    view.updateRows();
    EXPECT_EQ(model->item(1, SrchTableModel::ColModel)->text(), QStringLiteral("A1"));

    // A device gone from the list and an unknown serial add nothing.
    view.appendRow(QStringLiteral("NOPE"));
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_TRUE(capturedLog()->contains(QStringLiteral("(sctbmd) dev is null")));
}

TEST_F(SearchTable, RecordTextsShowLiterally)
{
    found({QStringLiteral("S<b>1</b>"), QStringLiteral("10.0.0.1"), QStringLiteral("<i>m</i>")});
    SrchTableModel *model = view.tableModel();
    EXPECT_EQ(model->item(0, SrchTableModel::ColModel)->text(), QStringLiteral("<i>m</i>"));
    EXPECT_EQ(model->item(0, SrchTableModel::ColSerial)->text(), QStringLiteral("S<b>1</b>"));
}

TEST_F(SearchTable, DoubleClickAddsToTheChosenGroup)
{
    found({QStringLiteral("NEW-1"), QStringLiteral("10.0.0.1")});
    SignalRecorder heard(IPCEvent::Instance());
    struct Case {
        const char *name;
        int alreadyAdded;
        bool adaption;
        QString group;  // empty: cancel the chooser
        QByteArrayList expected;
    };
    const QByteArrayList addOnly{"sig_addDevice"};
    const QByteArrayList adapted{"sig_sendCommand2", "sig_sendCommand2", "sig_addDevice"};
    for (const Case &c : {Case{"limit", 64, false, QStringLiteral("Hall"), {}},
                          Case{"cancelled", 0, false, QString(), {}},
                          Case{"added", 63, false, QStringLiteral("Hall"), addOnly},
                          Case{"adaption", 0, true, QStringLiteral("Hall"), adapted}}) {
        SCOPED_TRACE(c.name);
        IPCHelper::removeDevice(DEV_LIST_ADDED, QStringLiteral("NEW-1"));
        for (int i = 0; i < 64; ++i) {
            IPCHelper::removeDevice(DEV_LIST_MANUAL, QStringLiteral("OLD-%1").arg(i));
        }
        for (int i = 0; i < c.alreadyAdded; ++i) {
            add(DEV_LIST_MANUAL, DeviceFields{QStringLiteral("OLD-%1").arg(i), QStringLiteral("10.1.0.%1").arg(i), {}});
        }
        SystemConfig config;
        config.basic.EnableNetworkAdaption = c.adaption;
        AppData::setSystemConfig(config);
        heard.clear();
        BoxAnswerer boxes([](const ostrel_test::Box &) { return int(QMessageBox::Yes); });
        ChooserAnswerer chooser(c.group);
        view.onDoubleClicked(shownRowOf(QStringLiteral("NEW-1")));

        std::vector<QByteArray> names;
        for (const ostrel_test::Emission &e : heard.emissions()) {
            if (e.signal == "sig_sendCommand2" || e.signal == "sig_addDevice") {
                names.push_back(e.signal);
            }
        }
        EXPECT_EQ(QByteArrayList(names.begin(), names.end()), c.expected);
        const auto added = IPCHelper::getDevice(DEV_LIST_ADDED, QStringLiteral("NEW-1"));
        if (c.alreadyAdded == 64) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("The maximum number of added devices has been reached!"));
            EXPECT_EQ(chooser.seen, 0);
            EXPECT_FALSE(added);
            continue;
        }
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(chooser.seen, 1);
        EXPECT_EQ(chooser.title, QStringLiteral("Select Group"));
        EXPECT_EQ(chooser.titleHeight, 35);
        EXPECT_TRUE(chooser.parentless);
        if (c.group.isEmpty()) {
            EXPECT_FALSE(added);
            continue;
        }
        ASSERT_TRUE(added);
        EXPECT_EQ(added->getGroupName(), QStringLiteral("Hall"));
        const auto last = heard.of("sig_addDevice");
        ASSERT_EQ(last.size(), 1u);
        EXPECT_EQ(last[0].args, QVariantList({QStringLiteral("Hall"), QStringLiteral("NEW-1")}));
        if (c.adaption) {
            const auto commands = heard.of("sig_sendCommand2");
            ASSERT_EQ(commands.size(), 2u);
            EXPECT_EQ(commands[0].args.at(0).value<SetupCommand>(), CMD_SCAN_FREE_IP);
            for (int i = 1; i <= 3; ++i) {
                EXPECT_TRUE(commands[0].args.at(i).value<QVariant>().toString().isEmpty());
            }
            EXPECT_EQ(commands[1].args.at(0).value<SetupCommand>(), CMD_NETWORK_ADAPTION);
            EXPECT_EQ(commands[1].args.at(1).value<QVariant>().toString(), QStringLiteral("NEW-1"));
        }
        // The row stays until the page handles the signal.
        EXPECT_TRUE(shownRowOf(QStringLiteral("NEW-1")).isValid());
    }
}

TEST_F(SearchTable, VanishedSerialsAndTheNetworkButton)
{
    found({QStringLiteral("GONE"), QStringLiteral("10.0.0.1")});
    found({QStringLiteral("NET"), QStringLiteral("10.0.0.2")});
    IPCHelper::removeDevice(DEV_LIST_SEARCHED, QStringLiteral("GONE"));
    SignalRecorder heard(IPCEvent::Instance());
    view.onDoubleClicked(shownRowOf(QStringLiteral("GONE")));
    EXPECT_TRUE(capturedLog()->contains(QStringLiteral("(sctbvw) GONE not find")));
    EXPECT_EQ(heard.count("sig_addDevice"), 0);

    QSignalSpy net(&view, &SrchTableView::sig_btnNetConfigClicked);
    view.onTableOperationBtnClick(shownRowOf(QStringLiteral("NET")), 0);
    view.onTableOperationBtnClick(shownRowOf(QStringLiteral("NET")), 1);
    ASSERT_EQ(net.count(), 1);
    EXPECT_EQ(net.at(0).at(0).toString(), QStringLiteral("NET"));
    view.tableModel()->item(1, SrchTableModel::ColSerial)->setText(QString());
    view.onTableOperationBtnClick(view.model()->index(1, 0), 0);
    EXPECT_EQ(net.count(), 1);
    EXPECT_TRUE(capturedLog()->contains(QStringLiteral("(sctbvw) sn is empty")));

    // Hover gives the row the filled delegate; leaving puts the plain one back.
    view.onEntered(view.model()->index(1, 1));
    EXPECT_EQ(view.itemDelegateForRow(1), view.hoverDelegate());
    EXPECT_EQ(view.itemDelegateForRow(0), view.plainDelegate());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(view.itemDelegateForRow(1), view.plainDelegate());
}

}  // namespace
