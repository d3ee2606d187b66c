#ifndef WINDOWPOWERLINK_H
#define WINDOWPOWERLINK_H

// The main window's answers to the system's power and window-state notices:
// a suspend is logged and minimises the window, a resume is logged; every
// minimise, by the title bar's button or by the window system, is announced
// once as AppEvent::sig_showMinimaxed (so the minimise button only
// minimises); a restore runs the window's hook (the live view refreshes its
// cells when it is the current page).

#include <QObject>

#include <functional>

class PowerEvents;
class QWidget;

class WindowPowerLink : public QObject
{
public:
    // Parented to `window`; `power` may be null (no bus), then only the
    // window-state side works.
    WindowPowerLink(QWidget *window, PowerEvents *power, std::function<void()> onRestore);

private:
    void onSuspend();
    void onResume();

    QWidget *window;
    std::function<void()> onRestore;
};

#endif  // WINDOWPOWERLINK_H
