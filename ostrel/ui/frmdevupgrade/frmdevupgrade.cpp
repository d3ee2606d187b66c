#include "frmdevupgrade.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/appdata.h"
#include "db/userdbv2.h"
#include "devuptableview.h"
#include "helper/quihelper.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "tarvlog/logger.h"

namespace {

const char kTag[] = "(frmdevupg)";

QPushButton *methodButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(100, 30);
    return button;
}

}  // namespace

FrmDevUpgrade::FrmDevUpgrade(QWidget *parent) : WyvFramelessDialog(parent), shell(buildDialogShell(this, false))
{
    buildForm();
    initForm();
    initWidgets();
    initSignalSlots();
}

void FrmDevUpgrade::buildForm()
{
    setFixedSize(1150, 780);
    shell.title->setMinimumHeight(40);
    auto *body = static_cast<QVBoxLayout *>(shell.main->layout());
    body->setContentsMargins(9, 9, 9, 9);
    tableView = new DevUpTableView(shell.main);
    tableView->setObjectName(QStringLiteral("tableView"));
    body->addWidget(tableView, 1);

    auto *groupBox = new QGroupBox(shell.main);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *row = new QHBoxLayout(groupBox);
    auto *label = new QLabel(tr("Upgrade Method"), groupBox);
    label->setObjectName(QStringLiteral("label"));
    comboBoxMethod = new QComboBox(groupBox);
    comboBoxMethod->setObjectName(QStringLiteral("comboBoxMethod"));
    comboBoxMethod->setFixedSize(130, 30);
    row->addWidget(label);
    row->addWidget(comboBoxMethod);

    groupBoxOnline = new QGroupBox(groupBox);
    groupBoxOnline->setObjectName(QStringLiteral("groupBoxOnline"));
    auto *online = new QHBoxLayout(groupBoxOnline);
    btnOnlineCheck = methodButton(groupBoxOnline, QStringLiteral("btnOnlineCheck"), tr("Check"));
    btnOnlineUpgrade = methodButton(groupBoxOnline, QStringLiteral("btnOnlineUpgrade"), tr("Upgrade"));
    online->addWidget(btnOnlineCheck);
    online->addWidget(btnOnlineUpgrade);
    online->addStretch();
    row->addWidget(groupBoxOnline, 1);

    groupBoxLocal = new QGroupBox(groupBox);
    groupBoxLocal->setObjectName(QStringLiteral("groupBoxLocal"));
    auto *local = new QHBoxLayout(groupBoxLocal);
    auto *fileLabel = new QLabel(tr("Upgrade File"), groupBoxLocal);
    fileLabel->setObjectName(QStringLiteral("label_2"));
    lineEditLocalFile = new QLineEdit(groupBoxLocal);
    lineEditLocalFile->setObjectName(QStringLiteral("lineEditLocalFile"));
    lineEditLocalFile->setReadOnly(true);
    btnBrowseFile = methodButton(groupBoxLocal, QStringLiteral("btnBrowseFile"), tr("Browse"));
    btnLocalUpgrade = methodButton(groupBoxLocal, QStringLiteral("btnLocalUpgrade"), tr("Upgrade"));
    local->addWidget(fileLabel);
    local->addWidget(lineEditLocalFile, 1);
    local->addWidget(btnBrowseFile);
    local->addWidget(btnLocalUpgrade);
    row->addWidget(groupBoxLocal, 1);
    body->addWidget(groupBox);

    connect(shell.close, &QPushButton::clicked, this, &FrmDevUpgrade::on_btnMenuClose_clicked);
    connect(btnOnlineCheck, &QPushButton::clicked, this, &FrmDevUpgrade::on_btnOnlineCheck_clicked);
    connect(btnOnlineUpgrade, &QPushButton::clicked, this, &FrmDevUpgrade::on_btnOnlineUpgrade_clicked);
    connect(btnBrowseFile, &QPushButton::clicked, this, &FrmDevUpgrade::on_btnBrowseFile_clicked);
    connect(btnLocalUpgrade, &QPushButton::clicked, this, &FrmDevUpgrade::on_btnLocalUpgrade_clicked);
}

void FrmDevUpgrade::initForm()
{
    initDialogShell(this, shell, tr("Firmware Upgrade"));
}

void FrmDevUpgrade::initWidgets()
{
    // The items exist before the slot listens, so the first selection is quiet.
    comboBoxMethod->addItem(tr("Online Upgrade"));
    comboBoxMethod->addItem(tr("Local Upgrade"));
    comboBoxMethod->setCurrentIndex(0);
    groupBoxOnline->setVisible(true);
    groupBoxLocal->setVisible(false);
    lineEditLocalFile->setText(AppData::systemConfig().path.UpgradeFile);
    connect(comboBoxMethod, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FrmDevUpgrade::on_comboBoxMethod_currentIndexChanged);
}

void FrmDevUpgrade::initSignalSlots()
{
    IPCEvent *hub = IPCEvent::Instance();
    connect(hub, &IPCEvent::sig_queryLatestFwInfoResult, this, &FrmDevUpgrade::onQueryLatestFwInfoResult,
            Qt::UniqueConnection);
    connect(hub, &IPCEvent::sig_checkLocalUpgradeFileResult, this, &FrmDevUpgrade::onCheckLocalUpgradeFileResult,
            Qt::UniqueConnection);
    connect(tableView, &DevUpTableView::sig_checkedRowCountChanged, this, &FrmDevUpgrade::onCheckedRowCountChanged,
            Qt::UniqueConnection);
}

void FrmDevUpgrade::appendDevice(QSharedPointer<WyvNetDevice> device)
{
    tableView->appendRow(device);
}

void FrmDevUpgrade::removeDevice(QString sn)
{
    tableView->removeRow(sn);
}

void FrmDevUpgrade::updateDevices()
{
    tableView->updateRows();
}

void FrmDevUpgrade::showEvent(QShowEvent *event)
{
    applyEnablingRule();
    WyvFramelessDialog::showEvent(event);
}

void FrmDevUpgrade::applyEnablingRule()
{
    // Hidden-ness, not visibility: the rule also runs before the window shows.
    if (!groupBoxLocal->isHidden()) {
        btnLocalUpgrade->setEnabled(!lineEditLocalFile->text().isEmpty());
    } else {
        btnOnlineCheck->setEnabled(true);
        btnOnlineUpgrade->setEnabled(tableView->hasCheckedUpgradable());
    }
}

void FrmDevUpgrade::on_comboBoxMethod_currentIndexChanged(int index)
{
    groupBoxOnline->setVisible(index == 0);
    groupBoxLocal->setVisible(index == 1);
    applyEnablingRule();
}

void FrmDevUpgrade::onCheckedRowCountChanged(uint)
{
    btnOnlineUpgrade->setEnabled(tableView->hasCheckedUpgradable());
}

void FrmDevUpgrade::on_btnOnlineCheck_clicked()
{
    btnOnlineCheck->setEnabled(false);
    emit IPCEvent::Instance()->sig_sendCommand2(CMD_QUERY_LATEST_FIRMWARE, QVariant(), QVariant(), QVariant());
}

void FrmDevUpgrade::onQueryLatestFwInfoResult(bool result)
{
    btnOnlineCheck->setEnabled(true);
    btnOnlineUpgrade->setEnabled(result && tableView->hasCheckedUpgradable());
}

QStringList FrmDevUpgrade::checkedOnlineSelection()
{
    const QStringList serials = tableView->getCheckedSerialNumbers();
    if (serials.isEmpty()) {
        QUIHelper::showMessageBoxWarning(tr("Alert"), tr("Please Select Device!"), 0, true);
        return {};
    }
    for (const QString &sn : serials) {
        if (!IPCHelper::getAddedDevice(sn)) {
            LOG_CERROR("main").noquote() << kTag << QStringLiteral("sn: %1 dev is null").arg(sn);
            return {};
        }
        if (IPCHelper::getDeviceConnectStatus(sn) != ConnectSucceed) {
            QUIHelper::showMessageBoxWarning(tr("Alert"), tr("Device Offline!"), 0, true);
            return {};
        }
    }
    return serials;
}

void FrmDevUpgrade::on_btnOnlineUpgrade_clicked()
{
    const QStringList serials = checkedOnlineSelection();
    if (serials.isEmpty()) {
        return;
    }
    emit sig_upgradeClicked(serials.size());
    emit IPCEvent::Instance()->sig_sendCommand2(CMD_ONLINE_UPGRADE, serials, QVariant(), QVariant());
    reject();
}

void FrmDevUpgrade::on_btnBrowseFile_clicked()
{
    const QString start = QUIHelper::folderName(AppData::systemConfig().path.UpgradeFile);
    const QString file = QFileDialog::getOpenFileName(this, tr("Upgrade File"), start,
                                                      tr("Upgrade File (*.rom *.update)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) {
        return;
    }
    // The path travels as data; the worker opens it as a file, nothing else.
    emit IPCEvent::Instance()->sig_sendCommand2(CMD_CHECK_LOCAL_UPGRADE_FILE, file, QVariant(), QVariant());
}

void FrmDevUpgrade::onCheckLocalUpgradeFileResult(QString file, bool ok)
{
    if (file.isEmpty() || !ok) {
        btnLocalUpgrade->setEnabled(false);
        return;
    }
    lineEditLocalFile->setText(file);
    btnLocalUpgrade->setEnabled(true);
    SystemConfig config = AppData::systemConfig();
    config.path.UpgradeFile = file;
    AppData::setSystemConfig(config);
    if (!UserDBV2::Instance()->updateSystemConfig(config)) {
        LOG_CERROR("main").noquote() << kTag << "saving the upgrade file path failed";
    }
}

void FrmDevUpgrade::on_btnLocalUpgrade_clicked()
{
    const QStringList serials = checkedOnlineSelection();
    if (serials.isEmpty()) {
        return;
    }
    emit sig_upgradeClicked(serials.size());
    emit IPCEvent::Instance()->sig_sendCommand2(CMD_LOCAL_UPGRADE_FILE, serials, 0, lineEditLocalFile->text());
    reject();
}

void FrmDevUpgrade::on_btnMenuClose_clicked()
{
    reject();
}
