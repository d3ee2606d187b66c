#ifndef FRMUPGRADE_H
#define FRMUPGRADE_H

// The modal window that shows the download of a new client version and
// starts its installation: frameless, a title bar with a close button and one
// progress bar. Showing it starts the download, every close stops it; the
// installation runs at most once per window and, when the installer
// started, the client ends.

#include <QDialog>

class FramelessWidget;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class FrmUpgrade : public QDialog
{
    Q_OBJECT

public:
    explicit FrmUpgrade(QWidget *parent = nullptr);

    QProgressBar *progress() const { return progressBar; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void initForm();
    void initSignalSlots();
    void on_btnMenuClose_clicked();

public slots:
    // Progress of the download; equal values above 0 end it.
    void downloadProgress(double dltotal, double dlnow);

private:
    void buildForm();
    void downloadFailed();

    QWidget *widgetTitle = nullptr;
    QLabel *labIco = nullptr;
    QLabel *labTitle = nullptr;
    QPushButton *btnMenuClose = nullptr;
    QWidget *widgetMain = nullptr;
    QProgressBar *progressBar = nullptr;
    FramelessWidget *frameless = nullptr;
    bool installStarted = false;
};

#endif  // FRMUPGRADE_H
