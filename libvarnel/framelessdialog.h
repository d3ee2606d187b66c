#ifndef FRAMELESSDIALOG_H
#define FRAMELESSDIALOG_H

// A frameless dialog that answers where a point of it lies itself, with a
// resize band measured in its own coordinates, and turns moving and resizing
// off while it is maximised (reported by windowStateChange). Dragging and
// resizing are handed to the window manager from its own mouse events.
#include <QDialog>

#include "framelesswindowcore.h"
#include "varnel_global.h"

class FramelessHitDriver;

class VARNEL_EXPORT FramelessDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FramelessDialog(QWidget *parent = nullptr);
    ~FramelessDialog() override;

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

#endif  // FRAMELESSDIALOG_H
