#ifndef FRMLOCALLOGIN_H
#define FRMLOCALLOGIN_H

// The login form of the client's local users: name and password checked
// against the login database, and the choices to remember the password and
// to log in automatically stored on the user who logged in, who becomes the
// current local user. Success is told as AppEvent::sig_loginAccepted(0).

#include <QWidget>

#include "db/loginrecords.h"
#include "loginformparts.h"

class OstrelDb;
class QTimer;

class FrmLocalLogin : public QWidget
{
    Q_OBJECT

public:
    // db: the login database to check against; null means OstrelDb::Instance().
    explicit FrmLocalLogin(QWidget *parent = nullptr, OstrelDb *db = nullptr);

    void setUser(const LocalUser &user);
    // Presses login 200 ms from now, as a click would.
    void autoLogin();

private slots:
    void initForm();
    void initSignalSlots();
    void on_btnLogin_clicked();
    void onPasswordEchoMode();
    void onInputLineEditTextChanged(const QString &text);

private:
    OstrelDb *db;
    LoginFormParts ui;
    QAction *actEcho = nullptr;
    QTimer *autoTimer;  // "autoLoginTimer"
};

#endif  // FRMLOCALLOGIN_H
