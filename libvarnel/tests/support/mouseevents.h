#ifndef MOUSEEVENTS_H
#define MOUSEEVENTS_H

// Mouse events delivered straight to a widget, with buttons held that
// QTest's helpers cannot express (moves with a button down, hover moves).

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace varnel_test {

// `pos` in the widget's coordinates; the global position follows from it.
inline void sendMouse(QWidget *target, QEvent::Type type, const QPointF &pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace varnel_test

#endif  // MOUSEEVENTS_H
