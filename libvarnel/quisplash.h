#ifndef QUISPLASH_H
#define QUISPLASH_H

// A semi-transparent frameless text panel for short notices, with an optional
// count-down that closes it after a number of seconds.

#include <QDialog>
#include <QSize>
#include <QString>

#include "varnel_global.h"

class QCloseEvent;
class QShowEvent;

namespace Ui {
class QUISplash;
}

class VARNEL_EXPORT QUISplash : public QDialog
{
    Q_OBJECT

public:
    explicit QUISplash(QWidget *parent = nullptr);
    ~QUISplash() override;

    // The process-wide splash, created without parent on first use.
    static QUISplash *Instance();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void initForm();
    // The timer passes false, so the count-down label keeps the number that
    // setInfo wrote.
    void countDown(bool show = false);

public Q_SLOTS:
    // Font sizes in pixels, ignored when 0 or less; timeout: seconds until the
    // splash closes, 0 never. The count-down label shows only with
    // showCountDown and a positive timeout.
    void setInfo(QString info, int fontSizeMain, int fontSizeSub, int timeout = 0, bool showCountDown = false);

private:
    Ui::QUISplash *ui;
    int closeSec = 0;
    int currentSec = 0;
    QSize lastSize;
};

#endif  // QUISPLASH_H
