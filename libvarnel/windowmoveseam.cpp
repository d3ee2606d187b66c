#include "windowmoveseam.h"

#include <QWindow>

namespace {

class QtWindowMoveSeam : public WindowMoveSeam
{
public:
    bool startSystemMove(QWindow *window) override { return window && window->startSystemMove(); }
    bool startSystemResize(QWindow *window, Qt::Edges edges) override
    {
        return window && window->startSystemResize(edges);
    }
};

// GUI thread only, like the windows that use it.
WindowMoveSeam *installed = nullptr;

}  // namespace

WindowMoveSeam::~WindowMoveSeam() = default;

WindowMoveSeam *WindowMoveSeam::current()
{
    static QtWindowMoveSeam qtSeam;
    return installed ? installed : &qtSeam;
}

void WindowMoveSeam::setCurrent(WindowMoveSeam *seam)
{
    installed = seam;
}
