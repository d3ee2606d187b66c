#include "frmpassword.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/appdata.h"
#include "db/ostreldb.h"
#include "passwordform.h"
#include "secretfields.h"

namespace {

constexpr int kFieldLength = 16;

}  // namespace

FrmPassword::FrmPassword(QWidget *parent, OstrelDb *db)
    : WyvFramelessDialog(parent), db(db ? db : OstrelDb::Instance()), shell(buildDialogShell(this, false))
{
    buildForm();
    initForm();
    initWidget();
}

void FrmPassword::buildForm()
{
    resize(400, 385);
    QGridLayout *grid = passwordGrid(shell.main);
    lEditUserName = addPasswordRow(grid, "lEditUserName", tr("UserName"));
    lEditOldPassword = addPasswordRow(grid, "lEditOldPassword", tr("Old Password"));
    lEditNewPassword = addPasswordRow(grid, "lEditNewPassword", tr("New Password"));
    lEditVerifyPassword = addPasswordRow(grid, "lEditVerifyPassword", tr("Verify Password"));
    buttons = addPasswordButtons(grid, tr("OK"), tr("CANCEL"));
}

void FrmPassword::initForm()
{
    initDialogShell(this, shell, tr("Change User Password"));
    lEditUserName->setMaxLength(kFieldLength);
    lEditUserName->setText(AppData::localUser().UserName);
    connectPasswordButtons(
        this, shell.close, buttons, [this] { on_btnMenuClose_clicked(); }, [this] { on_btnOK_clicked(); },
        [this] { on_btnCancel_clicked(); });
}

void FrmPassword::initWidget()
{
    lEditOldPassword->setPlaceholderText(tr("Old Password"));
    lEditNewPassword->setPlaceholderText(tr("New Password"));
    lEditVerifyPassword->setPlaceholderText(tr("New Password"));
    actOld = secretfields::makePasswordField(lEditOldPassword, kFieldLength);
    actNew = secretfields::makePasswordField(lEditNewPassword, kFieldLength);
    actVerify = secretfields::makePasswordField(lEditVerifyPassword, kFieldLength);
    for (QAction *action : {actOld, actNew, actVerify}) {
        connect(action, &QAction::triggered, this, &FrmPassword::slot_actTriggered);
    }
    connect(lEditOldPassword, &QLineEdit::textChanged, this, &FrmPassword::on_lEditOldPassword_textChanged);
    connect(lEditNewPassword, &QLineEdit::textChanged, this, &FrmPassword::on_lEditNewPassword_textChanged);
    connect(lEditVerifyPassword, &QLineEdit::textChanged, this, &FrmPassword::on_lEditVerifyPassword_textChanged);
}

void FrmPassword::on_lEditOldPassword_textChanged(const QString &)
{
    buttons.tips->clear();
}

void FrmPassword::on_lEditNewPassword_textChanged(const QString &)
{
    buttons.tips->clear();
}

void FrmPassword::on_lEditVerifyPassword_textChanged(const QString &)
{
    buttons.tips->clear();
}

void FrmPassword::on_btnMenuClose_clicked()
{
    close();
}

void FrmPassword::on_btnOK_clicked()
{
    const QString oldPassword = lEditOldPassword->text();
    const QString newPassword = lEditNewPassword->text();
    const QString verify = lEditVerifyPassword->text();
    LocalUser user = AppData::localUser();
    if (oldPassword.isEmpty() || newPassword.isEmpty() || verify.isEmpty()) {
        buttons.tips->setText(tr("Password Empty!"));
    } else if (!secretfields::sameSecret(oldPassword, user.Password)) {
        buttons.tips->setText(tr("Old Password Error!"));
    } else if (!secretfields::sameSecret(newPassword, verify)) {
        buttons.tips->setText(tr("Verify Password Error!"));
    } else if (secretfields::sameSecret(newPassword, oldPassword)) {
        buttons.tips->setText(tr("The New And Old Password Are The Same!"));
    } else {
        user.Password = newPassword;
        user.AutoLogin = false;
        user.Others.RemembAutoLogin = false;
        user.Rememb = false;
        db->modifyLocalUser(user);
        AppData::setLocalUser(user);
        accept();
    }
}

void FrmPassword::on_btnCancel_clicked()
{
    reject();
}

void FrmPassword::slot_actTriggered()
{
    const QObject *from = sender();
    if (from == actOld) {
        secretfields::toggleEcho(lEditOldPassword, actOld);
    } else if (from == actNew) {
        secretfields::toggleEcho(lEditNewPassword, actNew);
    } else if (from == actVerify) {
        secretfields::toggleEcho(lEditVerifyPassword, actVerify);
    }
}
