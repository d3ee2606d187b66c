#ifndef QUIMESSAGEBOX_H
#define QUIMESSAGEBOX_H

// The toolkit's frameless message box: an icon for information, question,
// warning or error, an OK button (and Cancel for questions) and an optional
// count-down that closes the box after a number of seconds. OK ends it with
// 16384 (QMessageBox::Yes), Cancel and the title close button with 65536 (No).

#include <QDialog>
#include <QSize>
#include <QString>

#include "varnel_global.h"

class QCloseEvent;
class QShowEvent;

namespace Ui {
class QUIMessageBox;
}

class VARNEL_EXPORT QUIMessageBox : public QDialog
{
    Q_OBJECT

public:
    explicit QUIMessageBox(QWidget *parent = nullptr);
    ~QUIMessageBox() override;

    // The process-wide box, created without parent on first use.
    static QUIMessageBox *Instance();

    // Draws the picture into the (normally hidden) title icon label at
    // (QUIConfig::IconWidth + 2) x (QUIConfig::IconHeight + 2).
    void setTitleIcon(const QString &png);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void initForm();
    void countDown();
    void on_btnOk_clicked();
    void on_btnCancel_clicked();

public Q_SLOTS:
    // Draws a loadable picture into the main icon label at its size; a path
    // that gives no picture leaves the icon as it was.
    void setIconMsg(QString png);
    // type 0 information, 1 question, 2 warning, 3 error; other types change
    // no icon and no button. timeout: seconds until the box closes, 0 never.
    // A type only hides buttons, so a box once filled with a non-question type
    // keeps Cancel hidden.
    void setMessage(QString title, QString msg, int type, int timeout = 0);

private:
    Ui::QUIMessageBox *ui;
    int closeSec = 0;
    int currentSec = 0;
    QSize lastSize;
};

#endif  // QUIMESSAGEBOX_H
