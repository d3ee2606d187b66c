#ifndef FRMABOUT_H
#define FRMABOUT_H

// The About dialog: the client's version, a link that asks the update
// library for the latest version (the main window handles the answer) and a
// link that shows the licence texts shipped beside the program in a window
// of their own. Either link closes the dialog.

#include "wyvframelessdialog.h"

class QLabel;
class QPushButton;

class FrmAbout : public WyvFramelessDialog
{
    Q_OBJECT

public:
    explicit FrmAbout(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void initForm();
    void on_btnMenuClose_clicked();

private:
    void buildForm();

    struct Form {
        QWidget *QUIWidgetTitle = nullptr;
        QLabel *QUILabIco = nullptr;
        QLabel *QUILabTitle = nullptr;
        QPushButton *btnMenuClose = nullptr;
        QWidget *QUIWidgetMain = nullptr;
        QLabel *labVersion = nullptr;
        QLabel *labCheckUpgrade = nullptr;
        QLabel *labOSSL = nullptr;
    } ui;
};

#endif  // FRMABOUT_H
