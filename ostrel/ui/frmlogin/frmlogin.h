#ifndef FRMLOGIN_H
#define FRMLOGIN_H

// The client's login window: a frameless dialog with the local login and the
// platform (cloud account) login side by side as two tabs. It fills both
// forms from the current users, logs in by itself when the stored flags ask
// for it, and is accepted with AppData::LoginMethod set once either form
// reports a login; closing it rejects it.
//
// Start-up makes it without parent and runs it modally; the login database
// must be open and the current users loaded into AppData before, and the
// cloud layer (QorvNetSDK) started for the platform tab.

#include "wyvframelessdialog.h"

#include "dialogshell.h"

class FrmLocalLogin;
class FrmPlatformLogin;
class OstrelDb;
class QTabWidget;

class FrmLogin : public WyvFramelessDialog
{
    Q_OBJECT

public:
    explicit FrmLogin(QWidget *parent = nullptr);
    // The same on another login database and application folder (tests).
    FrmLogin(OstrelDb *db, const QString &appDir, QWidget *parent = nullptr);

    FrmLocalLogin *localLogin() const { return local; }
    FrmPlatformLogin *platformLogin() const { return platform; }
    QTabWidget *tabs() const { return tabWidget; }

private slots:
    void initForm();
    void initTabWidget();
    void initOthers();
    void on_btnMenuMin_clicked();
    void on_btnMenuClose_clicked();
    void onLoginAccepted(int method);

private:
    OstrelDb *db;
    QString appDir;
    DialogShell shell;
    QTabWidget *tabWidget = nullptr;
    FrmLocalLogin *local = nullptr;
    FrmPlatformLogin *platform = nullptr;
};

#endif  // FRMLOGIN_H
