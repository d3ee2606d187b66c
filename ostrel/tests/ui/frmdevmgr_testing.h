#ifndef FRMDEVMGR_TESTING_H
#define FRMDEVMGR_TESTING_H

// What the device manager page tests share: the page shown offscreen over
// devices in the process-wide tables, ticks and rows of its two tables, and
// what it says on the hub in order, as short texts.

#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "devdialogs_testing.h"
#include "ipc/ipcevent.h"
#include "support/capturedlog.h"
#include "support/signalrecorder.h"
#include "ui/frmdevadded/addedtablemodel.h"
#include "ui/frmdevadded/addedtableview.h"
#include "ui/frmdevmgr/frmdevmgr.h"
#include "ui/frmdevsrch/srchtablemodel.h"
#include "ui/frmdevsrch/srchtableview.h"
#include "ui/frmdevsrch/tableviewbtndelegate.h"

namespace devmgrtest {

struct AppFirst {
    AppFirst() { helpertest::ensureApp(); }
};

// One emission of the page as text: "scan", "adapt SN", "oneclick SN",
// "clearfw", "setnet SN", "add GROUP SN", "remove SN"; other signals are
// left out.
inline QStringList said(const ostrel_test::SignalRecorder &heard)
{
    QStringList out;
    for (const ostrel_test::Emission &e : heard.emissions()) {
        if (e.signal == "sig_addDevice") {
            out << QStringLiteral("add %1 %2").arg(e.args.at(0).toString(), e.args.at(1).toString());
        } else if (e.signal == "sig_removeDevice") {
            out << QStringLiteral("remove ") + e.args.at(0).toString();
        } else if (e.signal == "sig_sendCommand2") {
            const QString sn = e.args.at(1).value<QVariant>().toString();
            switch (e.args.at(0).value<SetupCommand>()) {
            case CMD_SCAN_FREE_IP: out << QStringLiteral("scan"); break;
            case CMD_NETWORK_ADAPTION: out << QStringLiteral("adapt ") + sn; break;
            case CMD_ONE_CLICK_SETUP_IP: out << QStringLiteral("oneclick ") + sn; break;
            case CMD_CLEAR_FIRMWARE_CACHE: out << QStringLiteral("clearfw"); break;
            case CMD_SET_NET: out << QStringLiteral("setnet ") + sn; break;
            default: out << QStringLiteral("command %1").arg(int(e.args.at(0).value<SetupCommand>()));
            }
        }
    }
    return out;
}

// The slots a class declares itself, as signatures in meta-object order.
inline QStringList ownSlots(const QMetaObject &meta)
{
    QStringList out;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Slot) {
            out << QString::fromLatin1(meta.method(i).methodSignature());
        }
    }
    return out;
}

class PageFixture : private AppFirst, public devdialogs::DeviceTablesFixture
{
protected:
    void SetUp() override
    {
        DeviceTablesFixture::SetUp();
        setAdaption(false);
        capturedLog()->clear();
        page = std::make_unique<FrmDevMgr>();
        page->resize(1139, 699);
        page->show();
    }

    void TearDown() override
    {
        page.reset();
        DeviceTablesFixture::TearDown();
    }

    static void setAdaption(bool on)
    {
        SystemConfig config;
        config.basic.EnableNetworkAdaption = on;
        AppData::setSystemConfig(config);
    }

    SrchTableView *searchTable() { return page->findChild<SrchTableView *>(); }
    AddedTableView *addedTable() { return page->findChild<AddedTableView *>(); }

    template <typename T>
    T *part(const char *name)
    {
        return devdialogs::child<T>(page.get(), name);
    }

    void click(const char *button) { part<QPushButton>(button)->click(); }

    // A search answer as the search worker announces it.
    QSharedPointer<WyvNetDevice> found(const QString &sn, const QString &ip)
    {
        auto dev = add(DEV_LIST_SEARCHED, ostrel_test::DeviceFields{sn, ip, {}});
        emit IPCEvent::Instance()->sig_deviceSearched(sn);
        return dev;
    }

    // An added device, announced as every screen learns of one.
    QSharedPointer<WyvNetDevice> added(const QString &sn, DevListIndex list = DEV_LIST_ADDED,
                                       const QString &group = QStringLiteral("Default"))
    {
        ostrel_test::DeviceFields fields{sn, QStringLiteral("10.9.%1.%2").arg(serial / 250).arg(serial % 250 + 1),
                                         {}};
        ++serial;
        fields.group = group;
        auto dev = add(list, fields);
        emit IPCEvent::Instance()->sig_addDevice(group, sn);
        return dev;
    }

    // Devices counted against the limit, without rows.
    void fillAdded(int count)
    {
        for (int i = 0; i < count; ++i) {
            add(DEV_LIST_MANUAL, ostrel_test::DeviceFields{QStringLiteral("OLD-%1").arg(i),
                                                           QStringLiteral("10.8.0.%1").arg(i + 1), {}});
        }
    }

    static QStringList column(QTableView *table, int column)
    {
        QStringList texts;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            texts << table->model()->index(row, column).data().toString();
        }
        return texts;
    }
    QStringList searchRows() { return column(searchTable(), SrchTableModel::ColSerial); }
    QStringList addedRows() { return column(addedTable(), AddedTableModel::ColSerial); }

    static void tick(CheckTableView *table, int serialColumn, const QString &sn)
    {
        QAbstractItemModel *shown = table->model();
        for (int row = 0; row < shown->rowCount(); ++row) {
            if (shown->index(row, serialColumn).data().toString() == sn) {
                const QModelIndex box = shown->index(row, 0);
                shown->setData(box, Qt::Checked, Qt::CheckStateRole);
                table->onClicked(box);
                return;
            }
        }
        ADD_FAILURE() << "no row " << sn.toStdString();
    }
    void tickFound(const QString &sn) { tick(searchTable(), SrchTableModel::ColSerial, sn); }
    void tickAdded(const QString &sn) { tick(addedTable(), AddedTableModel::ColSerial, sn); }

    // Clicks button i (edit, network, delete) of an added row with the mouse.
    void clickRowButton(const QString &sn, int i)
    {
        AddedTableView *table = addedTable();
        QAbstractItemModel *shown = table->model();
        for (int row = 0; row < shown->rowCount(); ++row) {
            if (shown->index(row, AddedTableModel::ColSerial).data().toString() != sn) {
                continue;
            }
            const QModelIndex operation = shown->index(row, AddedTableModel::ColOperation);
            table->scrollTo(operation);
            TableViewBtnDelegate probe;
            probe.setButtons({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                             {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QString());
            const QPoint at = probe.buttonRect(table->visualRect(operation), i).center();
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            return;
        }
        ADD_FAILURE() << "no added row " << sn.toStdString();
    }

    std::unique_ptr<FrmDevMgr> page;
    int serial = 0;
};

}  // namespace devmgrtest

#endif  // FRMDEVMGR_TESTING_H
