#ifndef FRMDEVEDIT_H
#define FRMDEVEDIT_H

// The edit overlay of the device manager page: name, group and account of
// one added device, applied through the signal hub.

#include <QWidget>

#include "overlayform.h"

class QAction;
class QComboBox;
class QLineEdit;

class FrmDevEdit : public QWidget
{
    Q_OBJECT

public:
    explicit FrmDevEdit(QWidget *parent = nullptr);

    // Fills the overlay from the added device sn; an unknown sn empties it,
    // so OK cannot reach the device edited before.
    void setParam(const QString &sn);

private slots:
    void initForm();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void on_lEditDevName_textChanged(const QString &text);
    void on_lEditUserName_textChanged(const QString &text);
    void on_lEditPassword_textChanged(const QString &text);
    void slot_passwordEchoMode();

private:
    void buildForm();
    void forget();

    OverlayForm form;
    QLineEdit *lEditDevName = nullptr;
    QComboBox *comboGroup = nullptr;
    QLineEdit *lEditUserName = nullptr;
    QLineEdit *lEditPassword = nullptr;
    QAction *actPassword = nullptr;

    QString serialNumber;
    QString userName;
    QString password;
    // The device uses a built-in account, whose password the field does not
    // show: an untouched field keeps the account.
    bool builtInAccount = false;
    bool passwordEdited = false;
};

#endif  // FRMDEVEDIT_H
