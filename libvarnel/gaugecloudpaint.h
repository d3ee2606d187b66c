#ifndef GAUGECLOUDPAINT_H
#define GAUGECLOUDPAINT_H

// What the two PTZ pads share: the colour table of their styles, the discs
// painted by style, the hit geometry and the glyph font. Internal to the
// toolkit; the pads keep their own properties and rules.
#include <functional>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QVector>

class QPainter;
class QWidget;

namespace gaugecloud {

// Values of the pads' CloudStyle enumerations.
enum Style { Black = 0, White = 1, Blue = 2, Purple = 3, Custom = 4 };

struct Colors {
    QColor bg;
    QColor base;
    QColor arc;
    QColor border;
    QColor text;
    QColor enter;
    QColor press;
};

// The black style's colours, which are also the pads' defaults (the
// four-direction pad starts with a paler press colour of its own).
Colors defaultColors();

// Assigns the colours a style sets; the custom style sets none.
void applyStyle(int style, Colors *colors);

// Centre and the length s of a pad's shorter side, in widget pixels.
struct Geometry {
    QPointF center;
    double side = 0;

    // Centre button: a circle of radius 0.15 s.
    double centerRadius() const { return side * 0.15; }
    QRectF centerRect() const;
    // A sector square of side s / 10 whose top-left corner lies (dx, dy)
    // sides away from the centre.
    QRectF sector(double dx, double dy) const;
};

Geometry geometryOf(const QWidget *widget);

// The sector squares of a pad with 4 or 8 arrows, in the order of their
// positions: the bottom arrow first, then on round as the painter turns
// (bottom, left, top, right; with the diagonals between them for 8).
QVector<QRectF> sectorsOf(const Geometry &g, int count);

double twoPtDistance(const QPointF &a, const QPointF &b);

// Antialiasing on, origin in the middle, logical coordinates -100 to 100.
void beginPaint(QPainter *painter, const QWidget *widget);

// A filled circle of radius r without outline, and a full ring (no fill).
void fillDisc(QPainter *painter, int radius, const QBrush &brush);
void strokeRing(QPainter *painter, int radius, int penWidth, const QColor &color);

// The discs of a style from the outside in; an unknown style paints none.
void paintDiscs(QPainter *painter, int style, const Colors &colors, bool centerHovered);

// The widget's font family at a pixel size, without hinting.
QFont glyphFont(const QFont &widgetFont, int pixelSize);

// The glyph of a "0x..." icon text; empty (nothing to draw) for other texts.
QString glyphOf(const QString &iconText);

// What the glyph pass needs of a pad.
struct GlyphPass {
    QFont widgetFont;
    QString centerText;
    QString iconText;
    QColor textColor;
    bool centerHovered = false;
    QPoint lastPoint;
    // Pen of the button at a position under the mouse; the centre is the
    // position after the last sector. Runs the pad's press rule.
    std::function<QColor(int position)> hoverColor;
};

// The centre glyph at 30 pixels, then the arrow glyph at 24 pixels once per
// sector, the painter turned by a full circle / sector count after each.
void drawGlyphs(QPainter *painter, const GlyphPass &pass, const QVector<QRectF> &sectors);

// Stores a new value; false when it equals the old one (nothing to repaint).
template <typename T>
bool storeChanged(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// The toolkit's icon font: added from the resource unless installed; the
// default font when the family cannot be had.
QFont loadIconFont();

}  // namespace gaugecloud

#endif  // GAUGECLOUDPAINT_H
