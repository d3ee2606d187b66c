#ifndef WYVFRAMELESSWIDGET_H
#define WYVFRAMELESSWIDGET_H

// A top-level widget without system caption or border that keeps dragging by
// a caption widget and resizing at its edges; resizeable from construction.
// Subclasses name their caption (setTitleBar, addIgnoreWidget).
//
// Dragging and resizing are handed to the window manager from the window's
// own mouse events (no native frame messages here). The margin operations
// hide the base class's; they account for the frame a maximised window gets,
// which is none on this platform.
#include <QWidget>

#include "varnel_global.h"
#include "wyvframelesscore.h"

class FramelessHitDriver;

class VARNEL_EXPORT WyvFramelessWidget : public QWidget
{
    Q_OBJECT

public:
    explicit WyvFramelessWidget(QWidget *parent = nullptr);
    ~WyvFramelessWidget() override;

    // Edge resizing and the maximise hint.
    void setResizeable(bool resizeable);
    bool isResizeable() const;
    // Width of the resize band inside each edge, device pixels; at least 1.
    void setResizeableAreaWidth(int width);

    void setContentsMargins(const QMargins &margins);
    void setContentsMargins(int left, int top, int right, int bottom);
    QMargins contentsMargins() const;
    QRect contentsRect() const;
    void getContentsMargins(int *left, int *top, int *right, int *bottom) const;

public slots:
    void showFullScreen();

protected:
    // The caption widget (not owned; null clears it). A press on the title
    // bar, or on one of its children added with addIgnoreWidget, drags the
    // window; its other children (buttons, edits) work as usual.
    void setTitleBar(QWidget *titleBar);
    // Null and widgets already listed are ignored.
    void addIgnoreWidget(QWidget *widget);
    // Only the window system's own messages would reach here; on this
    // platform every event goes to the base class.
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private slots:
    void onTitleBarDestroyed();

private:
    WyvFramelessCore core;
    FramelessHitDriver *driver;
};

#endif  // WYVFRAMELESSWIDGET_H
