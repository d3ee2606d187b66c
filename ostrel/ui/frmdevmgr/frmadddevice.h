#ifndef FRMADDDEVICE_H
#define FRMADDDEVICE_H

// The add overlay of the device manager page: name, IPv4 address, group and
// the password of the device account (whose user name is fixed), checked
// and handed to the page as a DevAddInfo.

#include <QVariant>
#include <QWidget>

#include "overlayform.h"

class IPAddress;
class QAction;
class QComboBox;
class QLineEdit;

class FrmAddDevice : public QWidget
{
    Q_OBJECT

public:
    explicit FrmAddDevice(QWidget *parent = nullptr);

    // Before the page shows the overlay: empty name and address, the group
    // names again; account and type stay.
    void resetFields();

signals:
    void sig_addDeviceOK(QVariant var);

private slots:
    void initForm();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void on_lEditDevName_textChanged(const QString &text);
    void on_lEditPassword_textChanged(const QString &text);
    void slot_passwordEchoMode();

private:
    void buildForm();

    OverlayForm form;
    QLineEdit *lEditDevName = nullptr;
    IPAddress *widgetIP = nullptr;
    QComboBox *comboType = nullptr;
    QComboBox *comboGroup = nullptr;
    QLineEdit *lEditUserName = nullptr;
    QLineEdit *lEditPassword = nullptr;
    QAction *actPassword = nullptr;
    // False while the password field still stands for the default account.
    bool passwordEdited = false;
};

#endif  // FRMADDDEVICE_H
