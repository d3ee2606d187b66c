#ifndef FRMVERIFYPWD_H
#define FRMVERIFYPWD_H

// Asks once for the password of the user logged in and is accepted only when
// it is right: after a platform login the cloud account's (checked against
// the hash its login keeps), else the current local user's. Writes nothing.

#include "wyvframelessdialog.h"

#include "dialogshell.h"
#include "passwordform.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmVerifyPwd : public WyvFramelessDialog
{
    Q_OBJECT

public:
    explicit FrmVerifyPwd(QWidget *parent = nullptr);

private slots:
    void initForm();
    void initWidget();
    void on_btnMenuClose_clicked();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void acttionTriggered();

private:
    void buildForm();

    DialogShell shell;
    QLineEdit *lEditVerifyPassword = nullptr;
    QAction *actVerify = nullptr;
    PasswordFormButtons buttons;  // "labTips", "btnOK", "btnCancel"
};

#endif  // FRMVERIFYPWD_H
