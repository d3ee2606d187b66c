#include "frmlogin.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>

#include "app/appdata.h"
#include "app/appevent.h"
#include "frmlocallogin.h"
#include "frmplatformlogin.h"

namespace {

// Room for the taller platform form (region row above the account).
const QSize kWindowSize(360, 430);

}  // namespace

FrmLogin::FrmLogin(QWidget *parent) : FrmLogin(nullptr, QString(), parent) {}

FrmLogin::FrmLogin(OstrelDb *db, const QString &appDir, QWidget *parent)
    : WyvFramelessDialog(parent), db(db), appDir(appDir), shell(buildDialogShell(this, true))
{
    initForm();
    initTabWidget();
    initOthers();
}

void FrmLogin::initForm()
{
    initDialogShell(this, shell, tr("Ostrel"));
    connect(shell.minimise, &QPushButton::clicked, this, &FrmLogin::on_btnMenuMin_clicked);
    connect(shell.close, &QPushButton::clicked, this, &FrmLogin::on_btnMenuClose_clicked);
}

void FrmLogin::initTabWidget()
{
    tabWidget = new QTabWidget(shell.main);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    local = new FrmLocalLogin(this, db);
    local->setObjectName(QStringLiteral("FrmLocalLogin"));
    platform = new FrmPlatformLogin(this, db, appDir);
    platform->setObjectName(QStringLiteral("FrmPlatformLogin"));
    tabWidget->addTab(local, tr("Local User Login"));
    tabWidget->addTab(platform, tr("Platform User Login"));
    shell.main->layout()->addWidget(tabWidget);
    setFixedSize(kWindowSize);
    connect(AppEvent::Instance(), &AppEvent::sig_loginAccepted, this, &FrmLogin::onLoginAccepted,
            Qt::UniqueConnection);
}

void FrmLogin::initOthers()
{
    const LocalUser localUser = AppData::localUser();
    local->setUser(localUser);
    const bool localAuto = localUser.AutoLogin && localUser.Rememb;
    if (localAuto) {
        local->autoLogin();
    }
    const PlatformUser platformUser = AppData::platformUser();
    platform->setUser(platformUser);
    if (!localAuto && platformUser.AutoLogin && platformUser.Rememb) {
        tabWidget->setCurrentWidget(platform);
        platform->autoLogin();
    }
}

void FrmLogin::on_btnMenuMin_clicked()
{
    showMinimized();
}

void FrmLogin::on_btnMenuClose_clicked()
{
    close();
}

void FrmLogin::onLoginAccepted(int method)
{
    AppData::LoginMethod = method;
    accept();
}
