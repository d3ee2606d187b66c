#ifndef FRAMELESSHITTEST_H
#define FRAMELESSHITTEST_H

// Where a point of a frameless window lies, as the window system's hit-test
// codes name it: an edge or corner to resize by, the caption to drag by, or
// nothing the frame handles. Two rule sets, one per family of frameless
// windows; both are pure functions of their inputs.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "varnel_global.h"

class QWidget;

namespace framelesshit {

enum Code {
    HTNOWHERE = 0,
    HTCAPTION = 2,
    HTLEFT = 10,
    HTRIGHT = 11,
    HTTOP = 12,
    HTTOPLEFT = 13,
    HTTOPRIGHT = 14,
    HTBOTTOM = 15,
    HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17,
};

// Windows whose frame is claimed from the window system (WyvFrameless*).
struct NativeInput {
    QRect windowRect;        // screen rectangle, device pixels
    QPoint cursor;           // screen position, device pixels
    int bandWidth = 5;       // resize band inside each edge, device pixels
    bool resizeable = true;
    QSize minimumSize;       // the window's limits: an axis resizes when they differ
    QSize maximumSize;
    qreal devicePixelRatio = 1;
    // The caption: null for none. Its rectangle is in logical screen
    // coordinates; the child is the title bar's deepest visible child under the
    // cursor, null for none.
    const QWidget *titleBar = nullptr;
    QRect titleBarRect;
    const QWidget *titleBarChild = nullptr;
    QList<QWidget *> ignoreWidgets;  // title bar children that still drag
};

// The code, or HTNOWHERE for "not handled". Edge bands are tested in this
// order, a later hit replacing an earlier one: left, right, bottom, top, then
// the corners bottom-left, bottom-right, top-left, top-right.
VARNEL_EXPORT int nativeHitTest(const NativeInput &in);

// Windows that measure their band in their own coordinates (Frameless*).
struct LocalInput {
    QPoint pos;               // in the window, logical pixels
    QSize windowSize;
    int padding = 8;
    bool resizeEnable = true; // off while maximised
    bool hasTitleBar = false;
    QRect titleBarRect;       // the title bar's own rectangle, origin 0, 0
    bool titleBarChildAtPos = false;
};

// The first that holds of: top-left, bottom-left, top-right, bottom-right,
// left, right, top, bottom; else the caption; else HTNOWHERE.
VARNEL_EXPORT int localHitTest(const LocalInput &in);

// Edges for a system resize, empty for codes that are no edge.
VARNEL_EXPORT Qt::Edges edgesOf(int code);
VARNEL_EXPORT bool isEdge(int code);

}  // namespace framelesshit

#endif  // FRAMELESSHITTEST_H
