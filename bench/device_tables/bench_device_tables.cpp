// One refresh (updateRows) of the search-result and the added-device table
// with 64, 500 and 2000 rows, offscreen. Each table is measured twice: the
// view's refresh, which finds rows through one serial-to-row index built per
// refresh, and the linear form, which searches the model for the first row
// of every device. The added table asks the (empty) firmware catalogue twice
// per row in both forms. The aim is under 16 ms per refresh at 500 rows;
// the figures (milliseconds per refresh) are printed, not asserted.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstring>

#include "core_facade/wyvnetdevice.h"
#include "ipc/ipchelper.h"
#include "scripted_device/scripteddevice.h"
#include "ui/frmdevadded/addedtablemodel.h"
#include "ui/frmdevadded/addedtableview.h"
#include "ui/frmdevsrch/srchtablemodel.h"
#include "ui/frmdevsrch/srchtableview.h"

namespace {

template <size_t N>
void put(char (&field)[N], const QString &text)
{
    const QByteArray bytes = text.toLatin1().left(int(N) - 1);
    std::memset(field, 0, N);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

void ensureApp()
{
    static int argc = 1;
    static char name[] = "bench_device_tables";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// `rows` devices in the search list and the added list.
void fillTables(int rows)
{
    for (DevListIndex list : {DEV_LIST_SEARCHED, DEV_LIST_ADDED}) {
        for (const QString &sn : IPCHelper::getDeviceHash(list).keys()) {
            IPCHelper::removeDevice(list, sn);
        }
    }
    for (int i = 0; i < rows; ++i) {
        QSharedPointer<DeviceAbstract> device(new ScriptedDevice(1, 2));
        WyvDevSrchUserData record = device->getUserData();
        put(record.serialNo, QStringLiteral("BENCH-%1").arg(i));
        put(record.address, QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256));
        put(record.deviceModel, QStringLiteral("M-%1").arg(i % 7));
        put(record.deviceModel2, QStringLiteral("IPC-%1").arg(i % 5));
        put(record.softwareVersion, QStringLiteral("V1.0.%1").arg(i % 3));
        record.deviceType = WyvDeviceTypeIpc;
        device->setUserData(record);
        auto dev = QSharedPointer<WyvNetDevice>::create(device);
        IPCHelper::insertDeviceToHash(DEV_LIST_SEARCHED, dev);
        IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev);
    }
}

void BM_SearchTableRefresh(benchmark::State &state)
{
    ensureApp();
    const int rows = int(state.range(0));
    const bool linear = state.range(1) != 0;
    fillTables(rows);
    SrchTableView view;
    for (const QString &sn : IPCHelper::getDeviceHash(DEV_LIST_SEARCHED).keys()) {
        view.appendRow(sn);
    }
    SrchTableModel *model = view.tableModel();
    for (auto _ : state) {
        if (!linear) {
            view.updateRows();
            continue;
        }
        const IPCHelper::DeviceHash found = IPCHelper::getDeviceHash(DEV_LIST_SEARCHED);
        for (int row = 0; row < model->rowCount(); ++row) {
            const auto dev = found.value(model->item(row, SrchTableModel::ColSerial)->text());
            if (dev) {
                model->updateRow(dev);
            }
        }
    }
    state.SetLabel(linear ? "linear search" : "serial index");
}

void BM_AddedTableRefresh(benchmark::State &state)
{
    ensureApp();
    const int rows = int(state.range(0));
    const bool linear = state.range(1) != 0;
    fillTables(rows);
    AddedTableView view;
    for (const auto &dev : IPCHelper::getDevices(DEV_LIST_ADDED)) {
        view.appendRow(dev);
    }
    AddedTableModel *model = view.tableModel();
    for (auto _ : state) {
        if (!linear) {
            view.updateRows();
            continue;
        }
        for (int row = 0; row < model->rowCount(); ++row) {
            const auto dev = IPCHelper::getAddedDevice(model->item(row, AddedTableModel::ColSerial)->text());
            if (dev) {
                model->updateRow(dev);
            }
        }
    }
    state.SetLabel(linear ? "linear search" : "serial index");
}

void rowsAndForms(benchmark::internal::Benchmark *b)
{
    for (int rows : {64, 500, 2000}) {
        for (int linear : {0, 1}) {
            b->Args({rows, linear});
        }
    }
}

BENCHMARK(BM_SearchTableRefresh)->Apply(rowsAndForms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddedTableRefresh)->Apply(rowsAndForms)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
