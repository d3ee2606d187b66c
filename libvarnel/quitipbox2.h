#ifndef QUITIPBOX2_H
#define QUITIPBOX2_H

// A frameless notice that slides into the bottom-right corner of the screen
// and fades out over a number of seconds; it hides itself once it is more
// transparent than opaque. The mouse over it stops the fade.

#include <QDialog>
#include <QSize>
#include <QString>

#include "varnel_global.h"

class QCloseEvent;
class QEvent;
class QPropertyAnimation;
class QShowEvent;

namespace Ui {
class QUITipBox2Class;
}

class VARNEL_EXPORT QUITipBox2 : public QDialog
{
    Q_OBJECT

public:
    explicit QUITipBox2(QWidget *parent = nullptr);
    ~QUITipBox2() override;

    // The process-wide fading tip window, created without parent on first use.
    static QUITipBox2 *Instance();

protected:
    void closeEvent(QCloseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

public Q_SLOTS:
    // As QUITipBox::setTip; timeout is the fade time in seconds (0: the box
    // hides at once).
    void setTip(QString title, QString tip, bool fullScreen = false, bool center = true, int timeout = 0);

private Q_SLOTS:
    void initForm();

private:
    Ui::QUITipBox2Class *ui;
    int closeMs = 5000;
    QSize lastSize;
    bool fullScreen = false;
    QPropertyAnimation *animation = nullptr;
    QPropertyAnimation *opacityAnimation = nullptr;
};

#endif  // QUITIPBOX2_H
