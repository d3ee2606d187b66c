#include "frmdevmgr.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstring>

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "devaddinfo.h"
#include "frmadddevice.h"
#include "frmdevedit.h"
#include "frmnetconf.h"
#include "frmselectgroup.h"
#include "helper/quihelper.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "ipc/ipcsearchworker.h"
#include "ipc/ipcsearchworker_record.h"
#include "tarvlog/logger.h"
#include "ui/frmdevadded/addedtableview.h"
#include "ui/frmdevsrch/srchtableview.h"
#include "ui/frmdevupgrade/frmdevupgrade.h"

namespace {

const char kTag[] = "(frmdvmg)";
constexpr int kIconSize = 15;
constexpr int kRefreshMs = 1000;
constexpr int kTipSeconds = 5;

// The ticked serial numbers of a table; none: the user is told so.
QStringList checkedOrWarn(const CheckTableView *table)
{
    const QStringList serials = table->getCheckedSerialNumbers();
    if (serials.isEmpty()) {
        QUIHelper::showMessageBoxWarning(FrmDevMgr::tr("Alert"), FrmDevMgr::tr("Please Select Device!"), 0, true);
    }
    return serials;
}

void emitCommand(SetupCommand cmd, const QVariant &sn = QVariant())
{
    emit IPCEvent::Instance()->sig_sendCommand2(cmd, sn, QVariant(), QVariant());
}

// The search record of a device added by address: only what a connection
// needs until the device reports its own.
WyvDevSrchUserData manualRecord(const QString &sn, const QString &ip)
{
    // The record's other fields default to zero.
    WyvDevSrchUserData r;
    r.deviceType = WyvDeviceTypeIpc;
    const QByteArray serial = sn.toLatin1();
    std::memcpy(r.serialNo, serial.constData(), std::min<size_t>(size_t(serial.size()), sizeof r.serialNo));
    const QByteArray address = ip.toLatin1();
    std::memcpy(r.address, address.constData(), std::min<size_t>(size_t(address.size()), sizeof r.address - 1));
    r.rtspPort = 554;
    r.httpPort = 80;
    r.channelNum = 1;
    r.streamNumPerChannel = 2;
    r.streamCount = 2;
    r.netProtocolSet = 0x97;
    r.mirvpVersion = 0x10001;
    r.odm = 1;
    return r;
}

// The account comes from the record; the default one from the settings.
void applyAccount(const IPCHelper::DevicePtr &dev, const DevAddInfo &info)
{
    dev->setAlias(info.name);
    dev->setUserName(info.userName);
    dev->setPassword(info.resolvedPassword());
    dev->setGroupName(info.group);
}

bool networkAdaption()
{
    return AppData::systemConfig().basic.EnableNetworkAdaption;
}

}  // namespace

FrmDevMgr::FrmDevMgr(QWidget *parent)
    : QWidget(parent), refreshTimer(QSharedPointer<QTimer>::create())
{
    srchTableView = new SrchTableView(this);
    addedTableView = new AddedTableView(this);
    buildForm();
    initForm();
    initWidget();
    initSignalSlots();
}

FrmDevMgr::~FrmDevMgr()
{
    refreshTimer->stop();
}

void FrmDevMgr::resizeEvent(QResizeEvent *event)
{
    for (QWidget *overlay : {static_cast<QWidget *>(frmNetConf), static_cast<QWidget *>(frmDevEdit),
                             static_cast<QWidget *>(frmAddDevice)}) {
        if (overlay) {
            overlay->resize(size());
        }
    }
    QWidget::resizeEvent(event);
}

void FrmDevMgr::initForm()
{
    widgetAdded->setProperty("form", "context");
    widgetSearched->setProperty("form", "context");
    widgetSearched->hide();
    btnAddManually->hide();
    const QList<QPair<QPushButton *, const char *>> icons{
        {btnOnlineDevice, ":/primary/search.svg"}, {btnBatchDelete, ":/primary/delete.svg"},
        {btnAddManually, ":/primary/plus.svg"},    {btnRefreshAdd, ":/primary/refresh.svg"},
        {btnUpgrade, ":/primary/upgrade.svg"},     {btnSearch, ":/primary/refresh.svg"},
        {btnBatchAdd, ":/primary/plus.svg"},       {btnCloseSearchTable, ":/primary/close2.svg"}};
    for (const auto &icon : icons) {
        QUIHelper::setSvgIcon(icon.first, QString::fromLatin1(icon.second), kIconSize, kIconSize, kIconSize);
    }
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    onSrchTableRowCountChanged(0);
    onAddedTableRowCountChanged(0);
}

void FrmDevMgr::initWidget()
{
    tbtnSearchFilterClose = addClearButton(lEditSearchTabFilter);
    tbtnAddedFilterClose = addClearButton(lEditAddedTabFilter);
    srchGridFrame->layout()->addWidget(srchTableView);
    addedGridFrame->layout()->addWidget(addedTableView);
    frmNetConf = new FrmNetConf(this);
    frmDevEdit = new FrmDevEdit(this);
    frmAddDevice = new FrmAddDevice(this);
    frmDevUpgrade = new FrmDevUpgrade(this);
}

void FrmDevMgr::initSignalSlots()
{
    IPCEvent *hub = IPCEvent::Instance();
    connect(hub, &IPCEvent::sig_addDevice, this, &FrmDevMgr::onAddDevice);
    connect(hub, &IPCEvent::sig_removeDevice, this, &FrmDevMgr::onRemoveDevice);
    connect(hub, &IPCEvent::sig_deviceSearched, this, &FrmDevMgr::onDeviceSearched);
    connect(hub, &IPCEvent::sig_deviceLost, this, &FrmDevMgr::onDeviceLost);
    connect(hub, &IPCEvent::sig_renameGroup, this, &FrmDevMgr::onRenameGroup);
    connect(btnCloseSearchTable, &QPushButton::clicked, widgetSearched, &QWidget::hide);
    connect(lEditSearchTabFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        tbtnSearchFilterClose->setVisible(!text.isEmpty());
        srchTableView->setFilterText(text);
    });
    connect(srchTableView, &SrchTableView::sig_rowCountChanged, this, &FrmDevMgr::onSrchTableRowCountChanged);
    connect(srchTableView, &SrchTableView::sig_btnNetConfigClicked, this, &FrmDevMgr::onSrchTableNetConfig);
    connect(lEditAddedTabFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        tbtnAddedFilterClose->setVisible(!text.isEmpty());
        addedTableView->setFilterText(text);
    });
    connect(addedTableView, &AddedTableView::sig_rowCountChanged, this, &FrmDevMgr::onAddedTableRowCountChanged);
    connect(addedTableView, &AddedTableView::sig_btnEditDevClicked, this, &FrmDevMgr::onAddedTableEditDev);
    connect(addedTableView, &AddedTableView::sig_btnNetConfigClicked, this, &FrmDevMgr::onAddedTableNetConfig);
    connect(addedTableView, &AddedTableView::sig_btnRemoveDevClicked, this, &FrmDevMgr::onAddedTableRemoveDev);
    connect(hub, &IPCEvent::sig_cmdResult, this, &FrmDevMgr::onCmdResult);
    connect(hub, &IPCEvent::sig_upgradeAbort, this, &FrmDevMgr::onUpgradeAbort);
    connect(hub, &IPCEvent::sig_upgradeDone, this, &FrmDevMgr::onUpgradeDone);
    connect(refreshTimer.data(), &QTimer::timeout, this, &FrmDevMgr::onTableViewUpdate);
    connect(frmAddDevice, &FrmAddDevice::sig_addDeviceOK, this, &FrmDevMgr::onAddDeviceManually);
    connect(frmDevUpgrade, &FrmDevUpgrade::sig_upgradeClicked, this, &FrmDevMgr::onSubWidgetUpgradeBtnClicked);
    refreshTimer->setInterval(kRefreshMs);
    refreshTimer->start();
}

void FrmDevMgr::onTableViewUpdate()
{
    srchTableView->updateRows();
    addedTableView->updateRows();
    frmDevUpgrade->updateDevices();
}

void FrmDevMgr::onSrchTableRowCountChanged(uint rows)
{
    labelSearchedCount->setText(tr("Searched Devices: %1").arg(rows));
}

void FrmDevMgr::onAddedTableRowCountChanged(uint rows)
{
    labelAddedCount->setText(tr("Added Devices: %1").arg(rows));
}

void FrmDevMgr::runSearchCycle(QTableView *table)
{
    table->setEnabled(false);
    if (table == srchTableView) {
        srchTableView->resetSortIndicator();
    } else {
        addedTableView->resetSortIndicator();
    }
    QUIHelper::showLoadingMovie(100, QColor(AppData::BusyColor), 10, 1, 20, table, false);
    QMetaObject::invokeMethod(IPCSearchWorker::Instance(), "doLanSearchOnce", Qt::AutoConnection);
    QPointer<QTableView> guarded(table);
    QTimer::singleShot(AppData::SearchOnceDelay + 100, this, [this, guarded] {
        if (!guarded) {
            return;
        }
        guarded->setEnabled(true);
        if (guarded == srchTableView) {
            srchTableView->uncheckAll();
        } else {
            addedTableView->uncheckAll();
        }
        QUIHelper::hideLoadingMovie();
    });
}

void FrmDevMgr::on_btnSearch_clicked()
{
    runSearchCycle(srchTableView);
}

bool FrmDevMgr::roomForMore()
{
    if (IPCHelper::getAllDevices().size() < AppData::MaxWindows) {
        return true;
    }
    QUIHelper::showMessageBoxInfo(tr("Confirm"), tr("The maximum number of added devices has been reached!"), 0,
                                  true);
    return false;
}

bool FrmDevMgr::selectGroup(QString &group)
{
    return runGroupChooser(this, group);
}

void FrmDevMgr::on_btnBatchAdd_clicked()
{
    QStringList serials = checkedOrWarn(srchTableView);
    if (serials.isEmpty()) {
        return;
    }
    if (!roomForMore()) {
        return;
    }
    const int count = IPCHelper::getAllDevices().size();
    if (count + serials.size() > AppData::MaxWindows) {
        const int answer = QUIHelper::showMessageBoxQuestion(
            tr("Confirm"), tr("You can add up to %1 devices. Do you want to continue?").arg(AppData::MaxWindows));
        if (answer != QMessageBox::Yes) {
            return;
        }
        serials = serials.mid(0, AppData::MaxWindows - count);
    }
    QString group;
    if (!selectGroup(group)) {
        return;
    }
    // A result that went away while the user chose is skipped.
    QList<QPair<QString, IPCHelper::DevicePtr>> devices;
    for (const QString &sn : serials) {
        if (IPCHelper::DevicePtr dev = IPCHelper::getDevice(DEV_LIST_SEARCHED, sn)) {
            devices.append({sn, dev});
        }
    }
    const bool adaption = networkAdaption();
    if (adaption) {
        emitCommand(CMD_SCAN_FREE_IP);
    }
    for (const auto &[sn, dev] : devices) {
        dev->setGroupName(group);
        IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev);
        if (adaption) {
            emitCommand(CMD_NETWORK_ADAPTION, sn);
        }
        emit IPCEvent::Instance()->sig_addDevice(group, sn);
    }
}

void FrmDevMgr::onSrchTableNetConfig(QString sn)
{
    frmNetConf->setParam(sn);
    frmNetConf->show();
}

void FrmDevMgr::on_btnOnlineDevice_clicked()
{
    widgetSearched->show();
}

void FrmDevMgr::on_btnBatchDelete_clicked()
{
    const QStringList serials = checkedOrWarn(addedTableView);
    if (serials.isEmpty()) {
        return;
    }
    for (const QString &sn : serials) {
        emit IPCEvent::Instance()->sig_removeDevice(sn);
    }
}

void FrmDevMgr::on_btnAddManually_clicked()
{
    if (!roomForMore()) {
        return;
    }
    frmAddDevice->resetFields();
    frmAddDevice->show();
}

void FrmDevMgr::on_btnRefreshAdd_clicked()
{
    runSearchCycle(addedTableView);
}

void FrmDevMgr::on_btnUpgrade_clicked()
{
    frmDevUpgrade->exec();
}

void FrmDevMgr::on_btnOneClickIPSetup_clicked()
{
    const QStringList serials = checkedOrWarn(addedTableView);
    if (serials.isEmpty()) {
        return;
    }
    emitCommand(CMD_SCAN_FREE_IP);
    for (const QString &sn : serials) {
        emitCommand(CMD_ONE_CLICK_SETUP_IP, sn);
    }
}

void FrmDevMgr::onAddedTableNetConfig(QString sn)
{
    if (IPCHelper::getDevice(DEV_LIST_MANUAL, sn)) {
        QUIHelper::showMessageBoxWarning(tr("Alert"), tr("Manually adding devices cannot be modified"), 0, true);
        return;
    }
    frmNetConf->setParam(sn);
    frmNetConf->show();
}

void FrmDevMgr::onAddedTableEditDev(QString sn)
{
    frmDevEdit->setParam(sn);
    frmDevEdit->show();
}

void FrmDevMgr::onAddedTableRemoveDev(QString sn)
{
    emit IPCEvent::Instance()->sig_removeDevice(sn);
}

void FrmDevMgr::onDeviceSearched(QString sn)
{
    if (IPCHelper::getAddedDevice(sn)) {
        LOG_CWARNING("main").noquote() << kTag << QStringLiteral("new searched %1 already in added list").arg(sn);
        return;
    }
    srchTableView->appendRow(sn);
}

void FrmDevMgr::onDeviceLost(QString sn)
{
    srchTableView->removeRow(sn);
}

void FrmDevMgr::onAddDevice(QString group, QString sn)
{
    Q_UNUSED(group)
    const IPCHelper::DevicePtr dev = IPCHelper::getAddedDevice(sn);
    if (!dev) {
        LOG_CWARNING("main").noquote() << kTag << QStringLiteral("added %1 not find").arg(sn);
        return;
    }
    addedTableView->appendRow(dev);
    frmDevUpgrade->appendDevice(dev);
    srchTableView->removeRow(sn);
}

void FrmDevMgr::onRemoveDevice(QString sn)
{
    addedTableView->removeRow(sn);
    frmDevUpgrade->removeDevice(sn);
    if (IPCHelper::getDevice(DEV_LIST_SEARCHED, sn)) {
        srchTableView->appendRow(sn);
    }
}

void FrmDevMgr::onAddDeviceManually(QVariant var)
{
    if (!var.canConvert<DevAddInfo>()) {
        LOG_CWARNING("main").noquote() << kTag << QStringLiteral("add info of type %1 not usable").arg(var.typeName());
        return;
    }
    const DevAddInfo info = var.value<DevAddInfo>();
    QString sn;
    if (IPCHelper::DevicePtr found = IPCHelper::getDeviceByIp(DEV_LIST_SEARCHED, info.ip)) {
        sn = searchrecord::serialOf(found->getUserData());
        applyAccount(found, info);
        IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, found);
    } else {
        auto dev = IPCHelper::DevicePtr::create(ProtoDrevik, 1, 2);
        const WyvDevSrchUserData record = manualRecord(IPCHelper::createUuid(), info.ip);
        sn = searchrecord::serialOf(record);
        dev->setUserData(record);
        dev->setLan(false);
        applyAccount(dev, info);
        IPCHelper::insertDeviceToHash(DEV_LIST_MANUAL, dev);
    }
    if (networkAdaption()) {
        emitCommand(CMD_SCAN_FREE_IP);
        emitCommand(CMD_NETWORK_ADAPTION, sn);
    }
    emit IPCEvent::Instance()->sig_addDevice(info.group, sn);
}

void FrmDevMgr::onRenameGroup(QString oldName, QString newName)
{
    for (const IPCHelper::DevicePtr &dev : IPCHelper::getAllDevices()) {
        if (dev->getGroupName() == oldName) {
            dev->setGroupName(newName);
            IPCHelper::updateDeviceInfoInDb(dev);
        }
    }
    addedTableView->updateRows();
}

void FrmDevMgr::onSubWidgetUpgradeBtnClicked(int devCount)
{
    pendingUpgrades = devCount;
    if (pendingUpgrades > 0) {
        setOperationsEnabled(false);
    }
}

void FrmDevMgr::onUpgradeDone()
{
    --pendingUpgrades;
    if (pendingUpgrades <= 0) {
        releaseAfterUpgrade();
    }
}

void FrmDevMgr::onUpgradeAbort()
{
    pendingUpgrades = 0;
    releaseAfterUpgrade();
}

void FrmDevMgr::releaseAfterUpgrade()
{
    setOperationsEnabled(true);
    emitCommand(CMD_CLEAR_FIRMWARE_CACHE);
}

void FrmDevMgr::setOperationsEnabled(bool enabled)
{
    addedTableView->setButtonsEnabled(enabled);
    for (QPushButton *b : {btnBatchDelete, btnRefreshAdd, btnUpgrade, btnOneClickIPSetup}) {
        b->setEnabled(enabled);
    }
}

void FrmDevMgr::onCmdResult(const QString &sn, int lvl, const QString &result, bool popup)
{
    if (popup) {
        QUIHelper::showTipBox2(tr("Firmware Upgrade"), result, false, true, kTipSeconds);
        return;
    }
    addedTableView->setUpgradeState(sn, lvl, result);
}
