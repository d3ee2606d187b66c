#ifndef QUITIPBOX_H
#define QUITIPBOX_H

// A frameless notice that slides up into the bottom-right corner of the screen
// and closes after a number of seconds (or by its title close button).

#include <QDialog>
#include <QSize>
#include <QString>

#include "varnel_global.h"

class QCloseEvent;
class QPropertyAnimation;

namespace Ui {
class QUITipBox;
}

class VARNEL_EXPORT QUITipBox : public QDialog
{
    Q_OBJECT

public:
    explicit QUITipBox(QWidget *parent = nullptr);
    ~QUITipBox() override;

    // The process-wide tip box, created without parent on first use.
    static QUITipBox *Instance();

    void setTitleIcon(const QString &png);

protected:
    void closeEvent(QCloseEvent *event) override;

private Q_SLOTS:
    void initForm();
    void countDown();

public Q_SLOTS:
    // Fills the notice and slides it up into the corner of the available area
    // (of the whole screen with fullScreen). timeout: seconds until it closes,
    // 0 never; its count-down label stays empty.
    void setTip(QString title, QString tip, bool fullScreen = false, bool center = true, int timeout = 0);
    // Slides the notice down below the screen edge; it is neither hidden nor
    // closed by this.
    void hide();

private:
    QRect placementRect() const;

    Ui::QUITipBox *ui;
    int closeSec = 0;
    int currentSec = 0;
    QSize lastSize;
    bool fullScreen = false;
    QPropertyAnimation *animation = nullptr;
};

#endif  // QUITIPBOX_H
