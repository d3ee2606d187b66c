#ifndef FRMPRIMARYCONFIG_H
#define FRMPRIMARYCONFIG_H

// The primary settings page: searches, hardware decoding, update checks of
// the client and of camera firmware, network segment adaption, start at
// logon and the corner of the cells' status indicators. It shows the stored
// values at every show; a save writes the whole record and switches the
// update checks whose value changed.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class FrmPrimaryConfig : public QWidget
{
    Q_OBJECT

public:
    explicit FrmPrimaryConfig(QWidget *parent = nullptr);

public slots:
    void initForm();
    void on_btnSave_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void loadConfig();
    bool platformLogin() const;
    void setRunOnStartup(bool on);

    QWidget *widget = nullptr;
    QWidget *widgetPrimary = nullptr;
    QCheckBox *cbAutoSearch = nullptr;
    QCheckBox *cbEnableBC = nullptr;
    QCheckBox *cbHardAcc = nullptr;
    QCheckBox *cbCheckUpgrade = nullptr;
    QCheckBox *cbCheckIPCUpgrade = nullptr;
    QCheckBox *cbNetworkAdaption = nullptr;
    QCheckBox *cbRunOnStartup = nullptr;
    QComboBox *comboTipsPos = nullptr;
    QList<QWidget *> rows[8];  // label, control and note of each row
};

#endif  // FRMPRIMARYCONFIG_H
