/*
 * Asks for a password and ends accepted only when the typed text matches the current user's. The
 * constructor builds the shell, then the field and buttons, and only then connects and configures
 * them, so that order has to stay. OK is the one path that compares; a wrong or empty entry just
 * writes the error line and leaves the dialog open for another try.
 */
#include "frmverifypwd.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/appdata.h"
#include "core_cloud/qorv/qorvpasswordhash.h"
#include "passwordform.h"
#include "secretfields.h"

namespace {

constexpr int kFieldLength = 16;

// The cloud account keeps only the hash of its password in the login record;
// the password itself may not be stored at all.
bool isCurrentPassword(const QString &typed)
{
    // The typed text is hashed the same way as the login's, so hash is compared with hash; the
    // other branch compares plain texts.
    if (AppData::LoginMethod.load() == 1) {
        return secretfields::sameSecret(qorvPasswordHash(typed), AppData::platformUser().LoginReq.md5Pwd);
    }
    return secretfields::sameSecret(typed, AppData::localUser().Password);
}

}  // namespace

FrmVerifyPwd::FrmVerifyPwd(QWidget *parent) : WyvFramelessDialog(parent), shell(buildDialogShell(this, false))
{
    buildForm();
    initForm();
    initWidget();
}

void FrmVerifyPwd::buildForm()
{
    resize(350, 223);
    QGridLayout *grid = passwordGrid(shell.main);
    lEditVerifyPassword = addPasswordRow(grid, "lEditVerifyPassword", tr("Password"));
    buttons = addPasswordButtons(grid, tr("OK"), tr("CANCEL"));
}

void FrmVerifyPwd::initForm()
{
    initDialogShell(this, shell, tr("Verify Password"));
    connectPasswordButtons(
        this, shell.close, buttons, [this] { on_btnMenuClose_clicked(); }, [this] { on_btnOK_clicked(); },
        [this] { on_btnCancel_clicked(); });
}

void FrmVerifyPwd::initWidget()
{
    lEditVerifyPassword->setPlaceholderText(tr("Verify Password"));
    actVerify = secretfields::makePasswordField(lEditVerifyPassword, kFieldLength);
    connect(actVerify, &QAction::triggered, this, &FrmVerifyPwd::acttionTriggered);
}

void FrmVerifyPwd::on_btnMenuClose_clicked()
{
    close();
}

void FrmVerifyPwd::on_btnOK_clicked()
{
    const QString typed = lEditVerifyPassword->text();
    // Empty input is turned away before the comparison, so an empty stored password can never be
    // confirmed here.
    if (typed.isEmpty()) {
        buttons.tips->setText(tr("Password Empty!"));
    } else if (isCurrentPassword(typed)) {
        accept();
    } else {
        buttons.tips->setText(tr("Verify Password Error!"));
    }
}

void FrmVerifyPwd::on_btnCancel_clicked()
{
    reject();
}

void FrmVerifyPwd::acttionTriggered()
{
    // sender() is set only while a signal of the action is being delivered, so a direct call of
    // this slot changes nothing.
    if (sender() == actVerify) {
        secretfields::toggleEcho(lEditVerifyPassword, actVerify);
    }
}
