/*
 * Sets a window up without its system frame and answers hit tests for it. The driver made here
 * calls back into hitTest, which packs position, size, padding and caption into a plain input for
 * localHitTest, so this object must outlive the driver's calls. windowStateChanged feeds the
 * resizeEnable flag that hitTest passes on.
 */
#include "framelesswindowcore.h"

#include "framelesshitdriver.h"
#include "framelesshittest.h"

FramelessWindowCore::FramelessWindowCore(QWidget *window) : flags(window->windowFlags()), window(window) {}

FramelessHitDriver *FramelessWindowCore::makeFrameless()
{
    window->setAttribute(Qt::WA_TranslucentBackground);
    // Builds on the flags saved at construction, so flags set on the window since then are
    // dropped.
    window->setWindowFlags(flags | Qt::FramelessWindowHint);
    window->installEventFilter(window);
    return new FramelessHitDriver(window, [this](const QPoint &globalPos) { return hitTest(globalPos); });
}

void FramelessWindowCore::setTitleBar(QWidget *titleBar)
{
    this->titleBar = titleBar;
    if (titleBar)
        titleBar->installEventFilter(window);
}

bool FramelessWindowCore::windowStateChanged()
{
    const bool max = window->windowState() != Qt::WindowNoState;
    moveEnable = !max;
    resizeEnable = !max;
    return max;
}

int FramelessWindowCore::hitTest(const QPoint &globalPos) const
{
    framelesshit::LocalInput in;
    in.pos = window->mapFromGlobal(globalPos);
    in.windowSize = window->size();
    in.padding = padding;
    in.resizeEnable = resizeEnable;
    if (titleBar) {
        // The title bar's own rectangle and the window's coordinates: exact
        // for a title bar at the window's top-left corner, as they are used.
        in.hasTitleBar = true;
        in.titleBarRect = titleBar->rect();
        in.titleBarChildAtPos = titleBar->childAt(in.pos) != nullptr;
    }
    return framelesshit::localHitTest(in);
}
