#include "srchtableview.h"

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "helper/quihelper.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "srchtablemodel.h"
#include "tableviewbtndelegate.h"
#include "tarvlog/logger.h"
#include "ui/frmdevmgr/frmselectgroup.h"

namespace {

const char kTag[] = "(sctbvw)";

void configureButtons(TableViewBtnDelegate *delegate)
{
    delegate->setButtons({QStringLiteral(":/primary/network.svg")}, {QStringLiteral(":/disabled/network.svg")},
                         AppData::FocusColor);
    delegate->setToolTips({SrchTableView::tr("Network")});
    delegate->setColumn(SrchTableModel::ColOperation);
}

}  // namespace

SrchTableView::SrchTableView(QWidget *parent)
    : CheckTableView(new SrchTableModel(nullptr), new SrchProxyModel(nullptr), new SrchProxyModel(nullptr),
                     SrchTableModel::ColSerial, parent)
{
    sourceRows = static_cast<SrchTableModel *>(rows);
    plain = new TableViewBtnDelegate(nullptr);
    hover = new TableViewBtnDelegate(nullptr);
    initTable({30, 200, 100, 200, 250, 250, 200, 100}, {30, 220, 220, 220, 300, 300, 300, 200});
    configureButtons(plain);
    configureButtons(hover);
    hover->setBgColor(AppData::TableButtonBackgroundColor);
    setItemDelegate(plain);
    connect(this, &QTableView::entered, this, &SrchTableView::onEntered);
    connect(this, &QTableView::doubleClicked, this, &SrchTableView::onDoubleClicked);
    connect(sourceRows, &SrchTableModel::sig_rowCountChanged, this, &SrchTableView::sig_rowCountChanged);
    for (TableViewBtnDelegate *delegate : {plain, hover}) {
        connect(delegate, &TableViewBtnDelegate::sig_btnClick, this, &SrchTableView::onTableOperationBtnClick);
    }
}

SrchTableView::~SrchTableView()
{
    setItemDelegate(nullptr);
    delete plain;
    delete hover;
}

void SrchTableView::appendRow(QString sn)
{
    sourceRows->appendRow(IPCHelper::getDevice(DEV_LIST_SEARCHED, sn));
    updateHeaderCheckState();
    updateCheckedRowCount();
}

void SrchTableView::removeRow(QString sn)
{
    sourceRows->removeRow(sn);
    updateHeaderCheckState();
    updateCheckedRowCount();
}

void SrchTableView::updateRows()
{
    const IPCHelper::DeviceHash found = IPCHelper::getDeviceHash(DEV_LIST_SEARCHED);
    const QHash<QString, int> firstRows = serialRows(sourceRows, SrchTableModel::ColSerial);
    for (int row = 0; row < sourceRows->rowCount(); ++row) {
        const QString sn = sourceRows->item(row, SrchTableModel::ColSerial)->text();
        const auto dev = found.constFind(sn);
        if (dev != found.constEnd()) {
            sourceRows->updateRowAt(firstRows.value(sn), dev.value());
        }
    }
}

void SrchTableView::onTableOperationBtnClick(const QModelIndex &index, int btnIndex)
{
    const QString sn = serialAt(index);
    if (sn.isEmpty()) {
        LOG_CERROR("main").noquote() << kTag << "sn is empty";
        return;
    }
    if (btnIndex == 0) {
        emit sig_btnNetConfigClicked(sn);
    }
}

void SrchTableView::onEntered(const QModelIndex &index)
{
    if (index.isValid()) {
        setRowDelegates(this, shownProxy->rowCount(), index.row(), hover, plain);
    }
}

void SrchTableView::leaveEvent(QEvent *event)
{
    setRowDelegates(this, shownProxy->rowCount(), -1, hover, plain);
    QTableView::leaveEvent(event);
}

QString SrchTableView::selectGroup()
{
    // No parent: the chooser is centred on the screen.
    QString group;
    return runGroupChooser(nullptr, group) ? group : QString();
}

void SrchTableView::onDoubleClicked(const QModelIndex &index)
{
    if (!index.isValid()) {
        return;
    }
    if (IPCHelper::getAllDevices().size() >= AppData::MaxWindows) {
        QUIHelper::showMessageBoxInfo(tr("Confirm"), tr("The maximum number of added devices has been reached!"), 0,
                                      true);
        return;
    }
    const QString sn = serialAt(index);
    const IPCHelper::DevicePtr dev = IPCHelper::getDevice(DEV_LIST_SEARCHED, sn);
    if (!dev) {
        LOG_CERROR("main").noquote() << kTag << QStringLiteral("%1 not find").arg(sn);
        return;
    }
    const QString group = selectGroup();
    if (group.isEmpty()) {
        return;
    }
    dev->setGroupName(group);
    IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev);
    IPCEvent *hub = IPCEvent::Instance();
    if (AppData::systemConfig().basic.EnableNetworkAdaption) {
        emit hub->sig_sendCommand2(CMD_SCAN_FREE_IP, QString(), QString(), QString());
        emit hub->sig_sendCommand2(CMD_NETWORK_ADAPTION, sn, QString(), QString());
    }
    emit hub->sig_addDevice(group, sn);
}
