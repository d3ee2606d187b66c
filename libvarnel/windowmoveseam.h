#ifndef WINDOWMOVESEAM_H
#define WINDOWMOVESEAM_H

// The two window-system calls with which frameless windows hand a drag or an
// edge resize to the window manager. They go through this seam so that tests
// can record them: platforms without a window manager (offscreen) refuse them.
#include <Qt>

#include "varnel_global.h"

class QWindow;

class VARNEL_EXPORT WindowMoveSeam
{
public:
    virtual ~WindowMoveSeam();

    virtual bool startSystemMove(QWindow *window) = 0;
    virtual bool startSystemResize(QWindow *window, Qt::Edges edges) = 0;

    // The seam in use: Qt's own calls unless another one was installed.
    static WindowMoveSeam *current();
    // Installs a seam (not owned); null goes back to Qt's calls.
    static void setCurrent(WindowMoveSeam *seam);
};

#endif  // WINDOWMOVESEAM_H
