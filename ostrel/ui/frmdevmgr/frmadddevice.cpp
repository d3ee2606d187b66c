#include "frmadddevice.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/appdata.h"
#include "devaddinfo.h"
#include "helper/quihelper.h"
#include "ipaddress.h"
#include "ipc/ipchelper.h"
#include "ui/frmlogin/secretfields.h"

namespace {

constexpr int kMaxWorkWidth = 550;
constexpr int kGridSpacing = 25;

}  // namespace

FrmAddDevice::FrmAddDevice(QWidget *parent) : QWidget(parent)
{
    qRegisterMetaType<DevAddInfo>("DevAddInfo");
    buildForm();
    initForm();
}

void FrmAddDevice::buildForm()
{
    resize(947, 802);
    form = buildOverlayForm(this, tr("Add Device"), QStringLiteral("widgetDevice"), kMaxWorkWidth, tr("OK"),
                            tr("CANCEL"));
    form.grid->setSpacing(kGridSpacing);
    lEditDevName = addOverlayField<QLineEdit>(form, tr("Device Name"), QStringLiteral("lEditDevName"));
    widgetIP = addOverlayField<IPAddress>(form, tr("IP Address"), QStringLiteral("widgetIP"));
    comboType = addOverlayField<QComboBox>(form, tr("Device Type"), QStringLiteral("comboType"));
    comboGroup = addOverlayField<QComboBox>(form, tr("Group"), QStringLiteral("comboGroup"));
    lEditUserName = addOverlayField<QLineEdit>(form, tr("User Name"), QStringLiteral("lEditUserName"));
    lEditPassword = addOverlayField<QLineEdit>(form, tr("Password"), QStringLiteral("lEditPassword"));

    connect(form.ok, &QPushButton::clicked, this, &FrmAddDevice::on_btnOK_clicked);
    connect(form.cancel, &QPushButton::clicked, this, &FrmAddDevice::on_btnCancel_clicked);
    connect(lEditDevName, &QLineEdit::textChanged, this, &FrmAddDevice::on_lEditDevName_textChanged);
    connect(lEditPassword, &QLineEdit::textChanged, this, &FrmAddDevice::on_lEditPassword_textChanged);
}

void FrmAddDevice::initForm()
{
    lEditDevName->setMaxLength(kOverlayNameLength);
    comboType->clear();
    comboType->addItem(QStringLiteral("IPC"));
    lEditUserName->setText(AppData::DefaultUserName);
    lEditUserName->setReadOnly(true);
    if (!actPassword) {
        actPassword = makeOverlayPasswordField(lEditPassword);
        connect(actPassword, &QAction::triggered, this, &FrmAddDevice::slot_passwordEchoMode);
    }
    // The default password stays in the settings; an untouched field means it.
    lEditPassword->setPlaceholderText(tr("Default password"));
    fillGroupNames(comboGroup);
    hide();
}

void FrmAddDevice::resetFields()
{
    lEditDevName->clear();
    widgetIP->clear();
    lEditDevName->setFocus();
    fillGroupNames(comboGroup);
}

void FrmAddDevice::on_btnOK_clicked()
{
    const QString name = lEditDevName->text();
    const QString ip = widgetIP->getIP();
    const QString password = lEditPassword->text();
    if (name.isEmpty()) {
        form.tips->setText(tr("Please input device name!"));
        return;
    }
    // An editor with empty fields composes dots only: no address.
    if (!QUIHelper::isIP(ip) || ip == QLatin1String("0.0.0.0")) {
        form.tips->setText(tr("Please input available ip address!"));
        return;
    }
    if (passwordEdited && password.isEmpty()) {
        form.tips->setText(tr("Please input password!"));
        return;
    }
    if (IPCHelper::getAddedDeviceByIp(ip)) {
        form.tips->setText(tr("Device Already Exists!"));
        return;
    }
    DevAddInfo info;
    info.group = comboGroup->currentText();
    info.name = name;
    info.ip = ip;
    info.type = comboType->currentText();
    info.userName = lEditUserName->text();
    info.defaultAccount = !passwordEdited;
    info.password = passwordEdited ? password : QString();
    emit sig_addDeviceOK(QVariant::fromValue(info));
    hide();
}

void FrmAddDevice::on_btnCancel_clicked()
{
    hide();
}

void FrmAddDevice::on_lEditDevName_textChanged(const QString &)
{
    form.tips->clear();
}

void FrmAddDevice::on_lEditPassword_textChanged(const QString &)
{
    passwordEdited = true;
    form.tips->clear();
}

void FrmAddDevice::slot_passwordEchoMode()
{
    secretfields::toggleEcho(lEditPassword, actPassword);
}
