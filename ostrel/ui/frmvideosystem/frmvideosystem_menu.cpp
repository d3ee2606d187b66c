// The main window's menus and every way it ends the process with an exit
// code the watchdog acts on.

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "app/appdata.h"
#include "app/appevent.h"
#include "clientcontract.h"
#include "db/ostreldb.h"
#include "db/userdbv2.h"
#include "frmvideosystem.h"
#include "frmvideosystem_form.h"
#include "helper/quihelper.h"
#include "ipc/ipcevent.h"
#include "tarvlog/logger.h"
#include "ui/frmlogin/frmpassword.h"
#include "ui/frmlogin/frmverifypwd.h"
#include "ui/settings/frmabout.h"

namespace {

// The values are positions in actsAccount, so they must follow the order in which initMenu adds
// the actions.
enum AccountAction { Logout = 0, ModifyPassword = 1, AutoLogin = 2 };

bool currentAutoLogin()
{
    return AppData::LoginMethod == 1 ? AppData::platformUser().AutoLogin : AppData::localUser().AutoLogin;
}

}  // namespace

void FrmVideoSystem::initMenu()
{
    // Neither menu has a parent, and setMenu() does not take ownership; the unique_ptr members
    // keep them alive for the buttons.
    menuAccount = std::make_unique<QMenu>();
    actsAccount << menuAccount->addAction(tr("Logout"));
    actsAccount << menuAccount->addAction(tr("Modify Password"));
    actsAccount << menuAccount->addAction(currentAutoLogin() ? tr("Disable Auto Login") : tr("Enable Auto Login"));
    // Hidden and not left out for a platform login, because a missing entry would move the
    // automatic login from position 2 to 1.
    actsAccount.at(ModifyPassword)->setVisible(AppData::LoginMethod != 1);
    connect(menuAccount.get(), &QMenu::triggered, this, &FrmVideoSystem::onAccountAction);
    ui->btnMenuAccount->setMenu(menuAccount.get());

    menuMain = std::make_unique<QMenu>();
    QMenu *language = menuMain->addMenu(tr("Language"));
    auto *group = new QActionGroup(language);
    group->setExclusive(true);
    const QString names[] = {QStringLiteral("中文"), QStringLiteral("English")};
    // The index is also the value of AppData::Language: 0 for Chinese, 1 for English. The order of
    // the names is therefore fixed.
    for (int index = 0; index < 2; ++index) {
        QAction *action = language->addAction(names[index]);
        action->setCheckable(true);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, index] { changeLanguage(index); });
        actsLanguage << action;
    }
    updateLanguageChecks();

    QMenu *help = menuMain->addMenu(tr("Help"));
    QAction *about = help->addAction(tr("About"));
    connect(about, &QAction::triggered, this, [this] {
        FrmAbout dialog(this);
        dialog.exec();
    });
    actsHelp << about;
    ui->btnMenuMore->setMenu(menuMain.get());
}

void FrmVideoSystem::onAccountAction(QAction *action)
{
    // An action that is not in the list gives -1 and ends in the default branch.
    switch (actsAccount.indexOf(action)) {
    case Logout:
        logout();
        break;
    case ModifyPassword: {
        FrmPassword dialog(nullptr, db);
        dialog.exec();
        break;
    }
    case AutoLogin:
        toggleAutoLogin();
        break;
    default:
        break;
    }
}

// Puts the check back on the language in use. With Language 0, a click on English moves the check
// at once; if the user then declines the restart, this returns it to Chinese. Values other than 1
// count as the first entry.
void FrmVideoSystem::updateLanguageChecks()
{
    actsLanguage.at(AppData::Language == 1 ? 1 : 0)->setChecked(true);
}

// The password dialog must be accepted first; otherwise nothing changes.
void FrmVideoSystem::toggleAutoLogin()
{
    FrmVerifyPwd verify(nullptr);
    if (verify.exec() != QDialog::Accepted) {
        return;
    }
    bool on = false;
    if (AppData::LoginMethod == 1) {
        // A copy is changed and then written to both AppData and the database, so the running
        // session and the stored record agree. Both automatic login flags get the same value here,
        // while logout clears only AutoLogin.
        PlatformUser user = AppData::platformUser();
        on = !user.AutoLogin;
        user.AutoLogin = on;
        user.Others.RemembAutoLogin = on;
        AppData::setPlatformUser(user);
        db->modifyPlatformUser(user);
    } else {
        LocalUser user = AppData::localUser();
        on = !user.AutoLogin;
        user.AutoLogin = on;
        user.Others.RemembAutoLogin = on;
        AppData::setLocalUser(user);
        db->modifyLocalUser(user);
    }
    // The text names what the next click does, not the present state.
    actsAccount.at(AutoLogin)->setText(on ? tr("Disable Auto Login") : tr("Enable Auto Login"));
}

// exit() only tells the event loop to end and then returns, so the code after a call still runs.
void FrmVideoSystem::endWith(int exitCode)
{
    // Stored first: the shut-down of the cloud service reads it.
    AppData::ExitCode = exitCode;
    QCoreApplication::exit(exitCode);
}

// The user record is stored first, with automatic login off. Then the previews stop, the signal
// closes the window, and the event loop ends with the logout code.
void FrmVideoSystem::logout()
{
    if (AppData::LoginMethod == 1) {
        PlatformUser user = AppData::platformUser();
        user.LoginReq.loggedIn = false;
        user.AutoLogin = false;
        AppData::setPlatformUser(user);
        db->modifyPlatformUser(user);
    } else {
        LocalUser user = AppData::localUser();
        user.AutoLogin = false;
        AppData::setLocalUser(user);
        db->modifyLocalUser(user);
    }
    emit IPCEvent::Instance()->sig_stopPreviewAll(false);
    emit AppEvent::Instance()->sig_exitProgram();
    endWith(ClientContract::kExitLogout);
}

void FrmVideoSystem::onLoginTimeout()
{
    QUIHelper::showMessageBoxInfo(tr("Confirm"), tr("Your login session has expired. Please sign in again."), 0, true);
    logout();
}

// Choosing the current language asks nothing and only restores the check, as does an answer other
// than Yes.
void FrmVideoSystem::changeLanguage(int index)
{
    if (index != AppData::Language
        && QUIHelper::showMessageBoxQuestion(
               tr("Confirm"), tr("Modifying language requires restarting the application. Do you want to continue?"))
               == QMessageBox::Yes) {
        AppData::Language = index;
        // Set ahead of the signals, so that code they run can already read it; endWith stores the
        // same value again.
        AppData::ExitCode = ClientContract::kExitSwitchLanguage;
        emit IPCEvent::Instance()->sig_stopPreviewAll(false);
        emit AppEvent::Instance()->sig_exitProgram();
        endWith(ClientContract::kExitSwitchLanguage);
    }
    updateLanguageChecks();
}

// Does nothing when broadcast search is already on, and leaves the setting alone unless the user
// agrees. The changed configuration goes to AppData and to the database before the window closes.
// The logout code is used, but the user record and its automatic login stay as they are.
void FrmVideoSystem::onBroadcastSearchException()
{
    SystemConfig config = AppData::systemConfig();
    if (config.basic.EnableBCSearch) {
        return;
    }
    if (QUIHelper::showMessageBoxQuestion(tr("Confirm"),
                                          tr("Search service exception. Whether to enable broadcast search?"))
        != QMessageBox::Yes) {
        return;
    }
    AppData::ExitCode = ClientContract::kExitLogout;
    config.basic.EnableBCSearch = true;
    AppData::setSystemConfig(config);
    UserDBV2::Instance()->updateSystemConfig(config);
    close();
    endWith(ClientContract::kExitLogout);
}

void FrmVideoSystem::onWatchdogGone()
{
    // Nothing would restart or stop a client left without its watchdog.
    LOG_CWARNING("main").noquote() << "(frmostrel)" << "watchdog gone, the client ends";
    close();
    endWith(0);
}

// Concerns platform logins only. The client ends with code 0 once the message returns, whatever
// the user does there.
void FrmVideoSystem::onPlatformServiceException()
{
    if (AppData::LoginMethod != 1) {
        return;
    }
    QUIHelper::showMessageBoxError(tr("Alert"), tr("Platform service exception !"), 0, true);
    close();
    endWith(0);
}
