/*
 * Delivers hand-made enter and drop events to a widget while a real drag is running.
 */
#include "dragdrop.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace helpertest {

QObject *dropInsideDrag(QWidget *source, QWidget *target, QMimeData *data, const QPoint &at)
{
    QPointer<QObject> seenSource;
    auto *drag = new QDrag(source);
    drag->setMimeData(data);
    // exec() below blocks in its own event loop, so the events must be queued beforehand; the zero
    // timer fires inside that loop, while the captured locals still exist.
    QTimer::singleShot(0, target, [&] {
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        seenSource = drop.source();
        QApplication::sendEvent(target, &drop);
        QTest::keyClick(source, Qt::Key_Escape);
    });
    drag->exec(Qt::CopyAction);
    return seenSource.data();
}

}  // namespace helpertest
