#ifndef BOXGEOMETRY_H
#define BOXGEOMETRY_H

// Sizing and placement shared by the toolkit's message, splash and tip boxes.
// Internal to the library.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPropertyAnimation;
class QWidget;

namespace varnel {

// Duration of the tip boxes' slide, milliseconds.
constexpr int kTipSlideMs = 500;

// The box's layout size hint for its current texts. A box that was never shown
// has hidden children, whose text changes do not reach the layouts' cached
// hints, so the caches are dropped first.
QSize freshSizeHint(QWidget *box);

// Fixes the box at `size`, widened by a pixel when it equals `*lastSize` so
// that the box is laid out again for new texts; the result becomes *lastSize.
void setFixedBoxSize(QWidget *box, QSize size, QSize *lastSize);

// Bottom-right corner of a tip box in the screen rectangle: x = left + width -
// box width, y = height - box height (the rectangle's top is not added).
QPoint tipCorner(const QRect &screen, const QSize &box);

// Moves the box to its corner and restarts the slide from the screen edge
// (rectangle height) up to the corner.
void slideIntoCorner(QWidget *box, QPropertyAnimation *slide, const QRect &screen);

// Bold font of QUIConfig::FontSize + 3 pixels for the tip boxes' text.
QFont tipInfoFont();

}  // namespace varnel

#endif  // BOXGEOMETRY_H
