#ifndef FRMPATHCONFIG_H
#define FRMPATHCONFIG_H

// The folders of recordings and snapshots: a chosen folder is saved at
// once, and either folder can be opened in the desktop's file manager.

#include <QWidget>

class QLineEdit;

class FrmPathConfig : public QWidget
{
    Q_OBJECT

public:
    explicit FrmPathConfig(QWidget *parent = nullptr);

public slots:
    void initForm();
    void on_btnVideoSavePath_clicked();
    void on_btnSnapSavePath_clicked();
    void on_btnBrowseVideoPath_clicked();
    void on_btnBrowseSnapPath_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void loadConfig();
    // Asks for a folder starting at `field`'s one; true when one was chosen.
    bool chooseFolder(QLineEdit *field, const QString &caption);

    QLineEdit *lEditVideoSavePath = nullptr;
    QLineEdit *lEditSnapSavePath = nullptr;
};

#endif  // FRMPATHCONFIG_H
