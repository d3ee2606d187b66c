#ifndef FRMALARMCONFIG_H
#define FRMALARMCONFIG_H

// The alarm display of the video cells (local login only): the status
// indicator and the pop-up of an alarming device's cell.

#include <QWidget>

class QCheckBox;

class FrmAlarmConfig : public QWidget
{
    Q_OBJECT

public:
    explicit FrmAlarmConfig(QWidget *parent = nullptr);

public slots:
    void initForm();
    void on_btnSave_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void loadConfig();

    QCheckBox *cbAlarmStatus = nullptr;
    QCheckBox *cbAlarmPopup = nullptr;
};

#endif  // FRMALARMCONFIG_H
