#ifndef DRAGDROP_H
#define DRAGDROP_H

// A drop's source is known only while a drag of this program runs, so a
// test that needs it drags for real (in a child on an X server).

#include <QPoint>

class QMimeData;
class QObject;
class QWidget;

namespace helpertest {

// Runs a drag of `data` (which the drag takes) from `source`; inside it,
// delivers the enter and the drop at `at` to `target`, then ends the drag
// with Escape. The source the drop saw: null when it came outside the drag.
QObject *dropInsideDrag(QWidget *source, QWidget *target, QMimeData *data, const QPoint &at);

}  // namespace helpertest

#endif  // DRAGDROP_H
