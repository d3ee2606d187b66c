/*
 * Decides which frame part a point falls on, and translates edge codes to Qt edges. Both hit tests
 * try the resize bands before the caption, so the rim of a title bar resizes instead of dragging.
 * They differ in units and in how overlaps are settled: the native rule lets later matches
 * overwrite earlier ones, the local rule returns at the first match.
 */
#include "framelesshittest.h"

#include <cmath>
#include <limits>

namespace framelesshit {

namespace {

// [from, from + length) with 64-bit ends, so no rectangle can overflow.
bool inBand(qint64 value, qint64 from, qint64 length)
{
    return value >= from && value < from + length;
}

int truncated(qreal value)
{
    // Converting a non-finite or out-of-range floating value to int is undefined, so the former
    // becomes 0 and the latter is clamped.
    if (!std::isfinite(value))
        return 0;
    const qreal limited = qBound<qreal>(std::numeric_limits<int>::min(), value, std::numeric_limits<int>::max());
    return int(limited);
}

}  // namespace

int nativeHitTest(const NativeInput &in)
{
    int result = HTNOWHERE;
    // A zero or negative width still leaves a band of one pixel.
    const qint64 band = qMax(1, in.bandWidth);
    if (in.resizeable) {
        // An axis with equal limits has a fixed size and offers no edge; corners need both axes
        // free.
        const bool widthChanges = in.minimumSize.width() != in.maximumSize.width();
        const bool heightChanges = in.minimumSize.height() != in.maximumSize.height();
        // Right and bottom are exclusive; taken from the corners, so that no
        // rectangle overflows on the way.
        const qint64 left = in.windowRect.left();
        const qint64 top = in.windowRect.top();
        // QRect::right() is the last pixel inside, hence the + 1. A window at x 100, 800 wide, has
        // right() 899 and right 900, so a band of 5 covers 895 to 899.
        const qint64 right = qint64(in.windowRect.right()) + 1;
        const qint64 bottom = qint64(in.windowRect.bottom()) + 1;
        const qint64 x = in.cursor.x();
        const qint64 y = in.cursor.y();
        const bool onLeft = inBand(x, left, band);
        const bool onRight = inBand(x, right - band, band);
        const bool onTop = inBand(y, top, band);
        const bool onBottom = inBand(y, bottom - band, band);

        if (widthChanges) {
            if (onLeft)
                result = HTLEFT;
            if (onRight)
                result = HTRIGHT;
        }
        if (heightChanges) {
            if (onBottom)
                result = HTBOTTOM;
            if (onTop)
                result = HTTOP;
        }
        // Corners come last to replace the single edges: a point in both the right and top bands
        // is set to HTRIGHT, then HTTOP, and ends as HTTOPRIGHT.
        if (widthChanges && heightChanges) {
            if (onLeft && onBottom)
                result = HTBOTTOMLEFT;
            if (onRight && onBottom)
                result = HTBOTTOMRIGHT;
            if (onLeft && onTop)
                result = HTTOPLEFT;
            if (onRight && onTop)
                result = HTTOPRIGHT;
        }
    }
    if (result != HTNOWHERE)
        return result;

    if (!in.titleBar)
        return HTNOWHERE;
    const qreal dpr = in.devicePixelRatio > 0 ? in.devicePixelRatio : 1;
    // The title bar rectangle is logical while the cursor is in device pixels: at ratio 1.5, (301,
    // 45) becomes (200, 30).
    const QPoint logical(truncated(in.cursor.x() / dpr), truncated(in.cursor.y() / dpr));
    if (!in.titleBarRect.contains(logical))
        return HTNOWHERE;
    if (!in.titleBarChild)
        return HTCAPTION;
    // Only the child itself is compared, not its parents, so a widget nested in an ignored one
    // must be listed too.
    for (const QWidget *ignored : in.ignoreWidgets) {
        if (ignored == in.titleBarChild)
            return HTCAPTION;
    }
    return HTNOWHERE;
}

int localHitTest(const LocalInput &in)
{
    if (in.resizeEnable) {
        const qint64 x = in.pos.x();
        const qint64 y = in.pos.y();
        const qint64 padding = in.padding;
        // With padding 8 and width 400, left holds for x below 8 and right for x above 392.
        // Neither has an outer limit, so points beyond the window count as well.
        const bool left = x < padding;
        const bool right = x > qint64(in.windowSize.width()) - padding;
        const bool top = y < padding;
        const bool bottom = y > qint64(in.windowSize.height()) - padding;
        if (left && top)
            return HTTOPLEFT;
        if (left && bottom)
            return HTBOTTOMLEFT;
        if (right && top)
            return HTTOPRIGHT;
        if (right && bottom)
            return HTBOTTOMRIGHT;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
        if (top)
            return HTTOP;
        if (bottom)
            return HTBOTTOM;
    }
    if (in.hasTitleBar && in.titleBarRect.contains(in.pos) && !in.titleBarChildAtPos)
        return HTCAPTION;
    return HTNOWHERE;
}

Qt::Edges edgesOf(int code)
{
    switch (code) {
    case HTLEFT:
        return Qt::LeftEdge;
    case HTRIGHT:
        return Qt::RightEdge;
    case HTTOP:
        return Qt::TopEdge;
    case HTBOTTOM:
        return Qt::BottomEdge;
    case HTTOPLEFT:
        return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT:
        return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

bool isEdge(int code)
{
    // Derived from edgesOf, so a code counts as an edge exactly when it has edges to resize by.
    return edgesOf(code) != Qt::Edges();
}

}  // namespace framelesshit
