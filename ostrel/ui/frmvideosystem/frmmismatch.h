#ifndef FRMMISMATCH_H
#define FRMMISMATCH_H

// The notice that the client is too old for some devices on the LAN, with a
// "Check for Updates" link: a left press on it asks the update library for
// the latest version (the answer comes later as a user's notice) and closes
// the notice. The main window shows it in its dialog shell.

#include <QDialog>

class QLabel;

class FrmMismatch : public QDialog
{
    Q_OBJECT

public:
    explicit FrmMismatch(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void initForm();

private:
    void buildForm();

    QLabel *labelTips = nullptr;
    QLabel *labelCheckUpgrade = nullptr;
};

#endif  // FRMMISMATCH_H
