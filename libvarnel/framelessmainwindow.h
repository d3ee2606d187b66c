#ifndef FRAMELESSMAINWINDOW_H
#define FRAMELESSMAINWINDOW_H

// A frameless main window that answers where a point of it lies itself, with a
// resize band measured in its own coordinates, and turns moving and resizing
// off while it is maximised (reported by windowStateChange). Dragging and
// resizing are handed to the window manager from its own mouse events.
#include <QMainWindow>

#include "framelesswindowcore.h"
#include "varnel_global.h"

class FramelessHitDriver;

class VARNEL_EXPORT FramelessMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit FramelessMainWindow(QWidget *parent = nullptr);
    ~FramelessMainWindow() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Only the window system's own messages are looked at; none of them
    // reaches a window on this platform.
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

    void doResizeEvent(QEvent *event);
    void doWindowStateChange(QEvent *event);

signals:
    void titleDblClick();
    void windowStateChange(bool max);

public slots:
    // Width of the resize band, logical pixels.
    void setPadding(int padding);
    void setMoveEnable(bool moveEnable);
    void setResizeEnable(bool resizeEnable);
    // The caption widget (not owned); the window filters its events.
    void setTitleBar(QWidget *titleBar);

private:
    FramelessWindowCore core;
    FramelessHitDriver *driver;
};

#endif  // FRAMELESSMAINWINDOW_H
