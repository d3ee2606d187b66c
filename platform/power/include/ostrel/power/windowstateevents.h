#ifndef OSTREL_POWER_WINDOWSTATEEVENTS_H
#define OSTREL_POWER_WINDOWSTATEEVENTS_H

// A window's minimise and restore as two signals, whether the program or
// the window system changed the state: one `minimized` per change into the
// minimised state, one `restored` per change out of it.

#include <QObject>

class QWidget;

class WindowStateEvents : public QObject
{
    Q_OBJECT

public:
    // Watches `window` for as long as both live; parented to the window.
    explicit WindowStateEvents(QWidget *window);

signals:
    void minimized();
    void restored();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif  // OSTREL_POWER_WINDOWSTATEEVENTS_H
