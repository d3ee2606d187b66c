#ifndef WYVFRAMELESSCORE_H
#define WYVFRAMELESSCORE_H

// What the three native frameless window classes share: their fields, the
// margin bookkeeping and the hit test of their frame. Each class forwards to
// one of these. Internal to the toolkit (exported for its tests).
//
// There is no native frame to claim on this platform: the system never adds
// frame thickness to a maximised window, so `frames` stays empty and the
// margin operations report the owner's margins in every state.
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "varnel_global.h"

class FramelessHitDriver;

class VARNEL_EXPORT WyvFramelessCore
{
public:
    explicit WyvFramelessCore(QWidget *window);

    // The construction the three classes share: no system caption or border,
    // a system menu. Returns the driver of the hit test, which the window owns.
    FramelessHitDriver *makeFrameless();

    // Stores the caption widget (null clears it) and connects its destroyed()
    // to the owner's slot, which hands the sender to titleBarDestroyed.
    template <typename Owner>
    void setTitleBar(Owner *owner, void (Owner::*onDestroyed)(), QWidget *bar)
    {
        if (titleBar && titleBar != bar)
            QObject::disconnect(titleBar, &QObject::destroyed, owner, onDestroyed);
        titleBar = bar;
        if (bar)
            QObject::connect(bar, &QObject::destroyed, owner, onDestroyed, Qt::UniqueConnection);
    }
    void titleBarDestroyed(const QObject *sender);
    // From the owner's destructor: the title bar, a child, goes after that part
    // of the window and must not call back into it.
    template <typename Owner>
    void releaseTitleBar(Owner *owner, void (Owner::*onDestroyed)())
    {
        if (titleBar)
            QObject::disconnect(titleBar, &QObject::destroyed, owner, onDestroyed);
    }

    void addIgnoreWidget(QWidget *widget);
    void setResizeable(bool resizeable);
    void setResizeableAreaWidth(int width);

    void setContentsMargins(const QMargins &margins);
    QMargins contentsMargins() const;
    QRect contentsRect() const;
    void getContentsMargins(int *left, int *top, int *right, int *bottom) const;
    // Before a switch to full screen from the maximised state.
    void dropFrames();

    // Hit-test code for a global position in logical pixels.
    int hitTest(const QPoint &globalPos) const;

    QWidget *titleBar = nullptr;
    // Guarded: a child of the title bar may go before the window.
    QList<QPointer<QWidget>> ignoreWidgets;
    int resizeableAreaWidth = 5;
    QMargins margins;
    QMargins frames;
    bool justMaximized = false;
    bool resizeable = true;

private:
    QWidget *window;
};

#endif  // WYVFRAMELESSCORE_H
