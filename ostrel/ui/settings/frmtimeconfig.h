#ifndef FRMTIMECONFIG_H
#define FRMTIMECONFIG_H

// Patrol, reconnect and record-file intervals, and the synchronisation of
// device clocks with the PC (not offered to a platform login).

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QSpinBox;

class FrmTimeConfig : public QWidget
{
    Q_OBJECT

public:
    explicit FrmTimeConfig(QWidget *parent = nullptr);

public slots:
    void initForm();
    void on_btnSave_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void loadConfig();

    QGroupBox *groupBoxSyncTime = nullptr;
    QSpinBox *spinBoxRotaInterval = nullptr;
    QSpinBox *spinBoxReconInterval = nullptr;
    QSpinBox *spinBoxSaveInterval = nullptr;
    QCheckBox *cbSyncSysTime = nullptr;
    QSpinBox *spinBoxSyncInterval = nullptr;
    QSpinBox *spinBoxErrorPermitted = nullptr;
};

#endif  // FRMTIMECONFIG_H
