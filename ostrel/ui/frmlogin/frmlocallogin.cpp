#include "frmlocallogin.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/appdata.h"
#include "app/appevent.h"
#include "db/ostreldb.h"
#include "secretfields.h"

namespace {

constexpr int kFieldLength = 16;

}  // namespace

FrmLocalLogin::FrmLocalLogin(QWidget *parent, OstrelDb *db)
    : QWidget(parent), db(db ? db : OstrelDb::Instance()), ui(buildLoginForm(this))
{
    autoTimer = makeAutoLoginTimer(this);
    initForm();
    initSignalSlots();
}

void FrmLocalLogin::initForm()
{
    actEcho = initLoginForm(ui, {tr("Remember Password"), tr("Automatic Login"), tr("Login"), tr("Password")},
                            kFieldLength, kFieldLength);
    ui.userName->setPlaceholderText(tr("UserName"));
}

void FrmLocalLogin::initSignalSlots()
{
    connectLoginForm(
        this, ui, actEcho, autoTimer, [this] { on_btnLogin_clicked(); }, [this] { onPasswordEchoMode(); },
        [this] { onInputLineEditTextChanged(QString()); });
}

void FrmLocalLogin::setUser(const LocalUser &user)
{
    ui.userName->setText(user.UserName);
    if (user.Rememb) {
        ui.password->setText(user.Password);
    }
    ui.autoLogin->setChecked(user.Others.RemembAutoLogin);
    ui.rememb->setChecked(user.Rememb);
}

void FrmLocalLogin::autoLogin()
{
    autoTimer->start();
}

void FrmLocalLogin::on_btnLogin_clicked()
{
    const QString name = ui.userName->text();
    const QString password = ui.password->text();
    if (name.isEmpty() || password.isEmpty()) {
        ui.tips->setText(tr("Username Password Empty!"));
        return;
    }

    // Every row is compared, so the time taken does not tell which name exists.
    const QList<LocalUser> users = db->queryLocalUsers();
    int match = -1;
    for (int i = 0; i < users.size(); ++i) {
        const bool same = users.at(i).UserName == name && secretfields::sameSecret(users.at(i).Password, password);
        if (same && match < 0) {
            match = i;
        }
    }
    if (match < 0) {
        ui.tips->setText(tr("Invalid Credentials"));
        return;
    }

    // The row that matched is the one that logs in and becomes the current
    // user, whichever row was current before.
    LocalUser user = users.at(match);
    const bool autoOn = ui.autoLogin->isChecked();
    const bool remember = ui.rememb->isChecked();
    if (user.AutoLogin != autoOn || user.Rememb != remember || user.Others.RemembAutoLogin != autoOn) {
        user.AutoLogin = autoOn;
        user.Others.RemembAutoLogin = autoOn;
        user.Rememb = remember;
        db->modifyLocalUser(user);
    }
    db->updateLocalLoginTime(user.UserName);
    for (const LocalUser &stored : db->queryLocalUsers()) {
        if (stored.UserName == user.UserName) {
            user = stored;
            break;
        }
    }
    AppData::setLocalUser(user);
    emit AppEvent::Instance()->sig_loginAccepted(0);
}

void FrmLocalLogin::onPasswordEchoMode()
{
    secretfields::toggleEcho(ui.password, actEcho);
}

void FrmLocalLogin::onInputLineEditTextChanged(const QString &)
{
    ui.tips->clear();
}
