#ifndef FRMPASSWORD_H
#define FRMPASSWORD_H

// Changes the password of the current local user. Accepted only after the
// new password is stored; the change also switches remembering and automatic
// login off, so the next login asks for the new password.

#include "wyvframelessdialog.h"

#include "dialogshell.h"
#include "passwordform.h"

class OstrelDb;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmPassword : public WyvFramelessDialog
{
    Q_OBJECT

public:
    // db: null means OstrelDb::Instance().
    explicit FrmPassword(QWidget *parent = nullptr, OstrelDb *db = nullptr);

private slots:
    void initForm();
    void initWidget();
    void on_lEditOldPassword_textChanged(const QString &text);
    void on_lEditNewPassword_textChanged(const QString &text);
    void on_lEditVerifyPassword_textChanged(const QString &text);
    void on_btnMenuClose_clicked();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void slot_actTriggered();

private:
    void buildForm();

    OstrelDb *db;
    DialogShell shell;
    QLineEdit *lEditUserName = nullptr;
    QLineEdit *lEditOldPassword = nullptr;
    QLineEdit *lEditNewPassword = nullptr;
    QLineEdit *lEditVerifyPassword = nullptr;
    QAction *actOld = nullptr;
    QAction *actNew = nullptr;
    QAction *actVerify = nullptr;
    PasswordFormButtons buttons;  // "labTips", "btnOK", "btnCancel"
};

#endif  // FRMPASSWORD_H
