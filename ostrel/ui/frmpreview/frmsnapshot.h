#ifndef FRMSNAPSHOT_H
#define FRMSNAPSHOT_H

// The notice after a snapshot: slides up into the bottom-right corner of the
// screen's available area, shows the picture, offers to show the file in the
// file manager and fades away on its own. One window serves the client; it
// lives until the program ends. GUI thread only.

#include <QDialog>
#include <QImage>
#include <QSize>
#include <QString>

class QPropertyAnimation;

namespace Ui {
class FrmSnapshotClass;
}

class FrmSnapshot : public QDialog
{
    Q_OBJECT

public:
    static FrmSnapshot *Instance();

    explicit FrmSnapshot(QWidget *parent = nullptr);
    ~FrmSnapshot() override;

    // The fade's length for the next setImage, in milliseconds.
    void setDuration(int ms);

    // Shows the file in the file manager with it selected.
    static void openDirectory(const QString &snapName);

public slots:
    void initForm();
    // `timeout` has no effect: the window shows for the fade's duration.
    void setImage(QImage image, QString snapName, int timeout);
    void setImage(QImage image, QString snapName);
    void on_btnOpenDir_clicked();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

    Ui::FrmSnapshotClass *ui;
    QSize popupSize{281, 230};
    bool fullScreenRect = false;
    QPropertyAnimation *slideAnimation = nullptr;
    QString snapName;
    int duration = 5000;
    QPropertyAnimation *fadeAnimation = nullptr;
};

#endif  // FRMSNAPSHOT_H
