#ifndef BOXSETUP_H
#define BOXSETUP_H

// Set-up steps and the count-down shared by the toolkit's message, splash and
// tip boxes. Internal to the library.

#include <QObject>
#include <QString>
#include <QTimer>

class QDialog;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QWidget;

namespace varnel {

// Style hooks of a box with a title bar: "form" = "titleBar" on the title bar
// and its label, "form" = "context" on the main area and on `context` (the
// message box's frame, the tip boxes' text); the title icon hidden.
void markTitledBox(QWidget *titleBar, QWidget *titleLabel, QWidget *mainArea, QWidget *context, QWidget *titleIcon);

// The tip boxes' close button: property "btnMenuClose" and the close picture
// in the toolkit's icon box.
void dressTipCloseButton(QPushButton *button);

// The tip boxes' slide of "pos": 500 ms, in-out quadratic.
QPropertyAnimation *makeTipSlide(QDialog *box);

// The tip boxes' texts: title, tip (centred or left-aligned) and the window
// title following the title label.
void fillTip(QDialog *box, QLabel *titleLabel, QLabel *infoLabel, const QString &title, const QString &tip,
             bool center);

// A timer owned by the box that calls `tick` every 1000 ms from now on.
template <typename Box, typename Tick>
void startCountDownTimer(Box *box, Tick tick)
{
    auto *timer = new QTimer(box);
    timer->setInterval(1000);
    QObject::connect(timer, &QTimer::timeout, box, tick);
    timer->start();
}

// One count-down step: nothing while closeSec is 0 (returns false); else one
// more second counted, or the box closed once all were (returns true).
bool countDownStep(QWidget *box, int closeSec, int *currentSec);

}  // namespace varnel

#endif  // BOXSETUP_H
