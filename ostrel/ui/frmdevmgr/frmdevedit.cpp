#include "frmdevedit.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "tarvlog/logger.h"
#include "ui/frmlogin/secretfields.h"

namespace {

const char kTag[] = "(frmdvedt)";
constexpr int kMaxWorkWidth = 500;
constexpr int kMaxFieldsHeight = 260;

}  // namespace

FrmDevEdit::FrmDevEdit(QWidget *parent) : QWidget(parent)
{
    buildForm();
    initForm();
}

void FrmDevEdit::buildForm()
{
    resize(883, 720);
    form = buildOverlayForm(this, tr("Device Edit"), QStringLiteral("widgetEdit"), kMaxWorkWidth, tr("OK"),
                            tr("CANCEL"));
    form.fields->setMaximumHeight(kMaxFieldsHeight);
    lEditDevName = addOverlayField<QLineEdit>(form, tr("Device Name"), QStringLiteral("lEditDevName"));
    comboGroup = addOverlayField<QComboBox>(form, tr("Group"), QStringLiteral("comboGroup"));
    lEditUserName = addOverlayField<QLineEdit>(form, tr("User Name"), QStringLiteral("lEditUserName"));
    lEditPassword = addOverlayField<QLineEdit>(form, tr("Password"), QStringLiteral("lEditPassword"));

    connect(form.ok, &QPushButton::clicked, this, &FrmDevEdit::on_btnOK_clicked);
    connect(form.cancel, &QPushButton::clicked, this, &FrmDevEdit::on_btnCancel_clicked);
    connect(lEditDevName, &QLineEdit::textChanged, this, &FrmDevEdit::on_lEditDevName_textChanged);
    connect(lEditUserName, &QLineEdit::textChanged, this, &FrmDevEdit::on_lEditUserName_textChanged);
    connect(lEditPassword, &QLineEdit::textChanged, this, &FrmDevEdit::on_lEditPassword_textChanged);
}

void FrmDevEdit::initForm()
{
    lEditDevName->setMaxLength(kOverlayNameLength);
    lEditUserName->setReadOnly(true);
    if (!actPassword) {
        actPassword = makeOverlayPasswordField(lEditPassword);
        connect(actPassword, &QAction::triggered, this, &FrmDevEdit::slot_passwordEchoMode);
    }
    fillGroupNames(comboGroup);
    hide();
}

void FrmDevEdit::forget()
{
    serialNumber.clear();
    userName.clear();
    password.clear();
    builtInAccount = false;
    lEditDevName->clear();
    lEditUserName->clear();
    lEditPassword->clear();
    lEditPassword->setPlaceholderText(QString());
    passwordEdited = false;
}

void FrmDevEdit::setParam(const QString &sn)
{
    const IPCHelper::DevicePtr dev = IPCHelper::getAddedDevice(sn);
    forget();
    if (!dev) {
        LOG_CERROR("main").noquote() << kTag << QStringLiteral(" %1 null").arg(sn);
        return;
    }
    serialNumber = sn;
    userName = dev->getUserName();
    password = dev->getPassword();
    lEditDevName->setText(dev->getAlias());

    const bool factoryTest = !AppData::factoryTestUserName().isEmpty() && userName == AppData::factoryTestUserName();
    const bool defaultAccount = userName == AppData::DefaultUserName &&
                                secretfields::sameSecret(password, AppData::defaultPassword());
    builtInAccount = factoryTest || defaultAccount;
    lEditUserName->setText(builtInAccount ? AppData::DefaultUserName : userName);
    if (builtInAccount) {
        lEditPassword->setPlaceholderText(tr("Default password"));
    } else {
        lEditPassword->setText(password);
    }

    fillGroupNames(comboGroup);
    comboGroup->setCurrentText(dev->getGroupName());
    if (lEditPassword->echoMode() == QLineEdit::Normal) {
        secretfields::toggleEcho(lEditPassword, actPassword);
    }
    passwordEdited = false;
    form.tips->clear();
}

void FrmDevEdit::on_btnOK_clicked()
{
    if (serialNumber.isEmpty()) {
        LOG_CERROR("main").noquote() << kTag << QStringLiteral(" %1 null").arg(serialNumber);
        return;
    }
    const QString name = lEditDevName->text();
    const QString user = lEditUserName->text();
    const bool keepAccount = builtInAccount && !passwordEdited;
    const QString pass = lEditPassword->text();
    if (name.isEmpty()) {
        form.tips->setText(tr("Device Name Is Empty!"));
        return;
    }
    if (user.isEmpty()) {
        form.tips->setText(tr("User Name Is Empty!"));
        return;
    }
    if (!keepAccount && pass.isEmpty()) {
        form.tips->setText(tr("Password Is Empty!"));
        return;
    }
    const IPCHelper::DevicePtr dev = IPCHelper::getAddedDevice(serialNumber);
    if (!dev) {
        LOG_CERROR("main").noquote() << kTag << QStringLiteral(" %1 null").arg(serialNumber);
        return;
    }
    IPCEvent *hub = IPCEvent::Instance();
    const QString oldGroup = dev->getGroupName();
    const QString newGroup = comboGroup->currentText();
    if (newGroup != oldGroup) {
        // Receivers still find the old group on the device.
        emit hub->sig_switchDevGroup(oldGroup, newGroup, serialNumber);
        dev->setGroupName(newGroup);
    }
    if (name != dev->getAlias()) {
        dev->setAlias(name);
        emit hub->sig_deviceNameChanged(serialNumber, name);
    }
    if (!keepAccount && (user != userName || !secretfields::sameSecret(pass, password))) {
        emit hub->sig_sendCommand2(CMD_RESET_CONN_PARAM, serialNumber, user, pass);
    }
    hide();
}

void FrmDevEdit::on_btnCancel_clicked()
{
    hide();
}

void FrmDevEdit::on_lEditDevName_textChanged(const QString &)
{
    form.tips->clear();
}

void FrmDevEdit::on_lEditUserName_textChanged(const QString &)
{
    form.tips->clear();
}

void FrmDevEdit::on_lEditPassword_textChanged(const QString &)
{
    passwordEdited = true;
    form.tips->clear();
}

void FrmDevEdit::slot_passwordEchoMode()
{
    secretfields::toggleEcho(lEditPassword, actPassword);
}
