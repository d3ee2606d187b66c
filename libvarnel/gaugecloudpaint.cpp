/*
 * Draws a round pad from a colour table and works out where its buttons lie. A paint uses
 * geometryOf and sectorsOf for hit squares in widget pixels, then beginPaint, paintDiscs and
 * drawGlyphs in a logical square from -100 to 100. The two coordinate systems must agree: a square
 * of side / 10 equals 20 logical units, and each arrow drawn while the painter turns must fall in
 * the square with the same index. drawGlyphs also triggers the pad's press handling through the
 * hoverColor callback.
 */
#include "gaugecloudpaint.h"

#include <cmath>

#include <QConicalGradient>
#include <QFontDatabase>
#include <QPainter>
#include <QWidget>

#include "iconglyph.h"

namespace gaugecloud {

namespace {

const QString kIconFamily = QStringLiteral("controlIconFont");

QConicalGradient ringGradient(const QColor &c0, const QColor &c1, const QColor &c2, const QColor &c3)
{
    // The third argument is the start angle in degrees, not a radius. Callers pass the same colour
    // as c0 and c3, so the ring closes without a seam.
    QConicalGradient gradient(0, 0, 100);
    gradient.setColorAt(0, c0);
    gradient.setColorAt(0.4, c1);
    gradient.setColorAt(0.7, c2);
    gradient.setColorAt(1, c3);
    return gradient;
}

// Discs of radius 91, 33 and 30 in the gradient styles.
struct InnerDiscs {
    QColor r91;
    QColor r33;
    QColor r30;
};

// Blue and purple: the gradient disc, three plain ones, then the centre button.
void paintGradientDiscs(QPainter *painter, const QConicalGradient &ring, const InnerDiscs &inner,
                        const QColor &centre)
{
    fillDisc(painter, 99, ring);
    fillDisc(painter, 91, inner.r91);
    fillDisc(painter, 33, inner.r33);
    fillDisc(painter, 30, inner.r30);
    fillDisc(painter, 30, centre);
}

}  // namespace

Colors defaultColors()
{
    Colors colors;
    // Black is the one style that assigns all seven fields, so none is left as an invalid QColor.
    applyStyle(Black, &colors);
    return colors;
}

void applyStyle(int style, Colors *colors)
{
    switch (style) {
    case Black:
        colors->bg = QColor(25, 31, 37);
        colors->base = QColor(63, 67, 76);
        colors->arc = QColor(41, 45, 54);
        colors->border = QColor(34, 163, 169);
        colors->text = QColor(210, 210, 210);
        colors->enter = QColor(14, 153, 160);
        colors->press = QColor(255, 255, 255);
        break;
    // White, blue and purple touch just text and press; the rest keeps its earlier values. Going
    // from black to white to custom therefore paints black's discs with white's text colour.
    case White:
        colors->text = QColor(150, 150, 150);
        colors->press = QColor(50, 50, 50);
        break;
    case Blue:
        colors->text = QColor(75, 165, 221);
        colors->press = QColor(67, 193, 251);
        break;
    case Purple:
        colors->text = QColor(146, 144, 198);
        colors->press = QColor(160, 160, 198);
        break;
    default:
        break;
    }
}

QRectF Geometry::centerRect() const
{
    const double r = centerRadius();
    return QRectF(center.x() - r, center.y() - r, side / (10.0 / 3), side / (10.0 / 3));
}

QRectF Geometry::sector(double dx, double dy) const
{
    const double m = side / 10;
    return QRectF(center.x() + dx * m, center.y() + dy * m, m, m);
}

Geometry geometryOf(const QWidget *widget)
{
    Geometry g;
    g.center = widget->rect().center();
    g.side = qMin(widget->width(), widget->height());
    return g;
}

QVector<QRectF> sectorsOf(const Geometry &g, int count)
{
    // y grows downwards, so a positive dy lies below the centre. At side 200 the bottom square
    // spans x -10 to 10 and y 52 to 72 from the middle, around the arrow drawn at 55 to 70.
    const QRectF bottom = g.sector(-0.5, 2.6);
    const QRectF left = g.sector(-3.6, -0.5);
    const QRectF top = g.sector(-0.5, -3.6);
    const QRectF right = g.sector(2.6, -0.5);
    if (count != 8)
        return {bottom, left, top, right};
    // Diagonal squares have their centre 2.15 tenths of the side away on each axis, about 3.04
    // from the middle against 3.1 for the straight ones, which keeps all eight near the circle the
    // turned arrows follow.
    return {bottom, g.sector(-2.65, 1.65), left, g.sector(-2.65, -2.65),
            top,    g.sector(1.65, -2.65), right, g.sector(1.65, 1.65)};
}

double twoPtDistance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

void beginPaint(QPainter *painter, const QWidget *widget)
{
    const double side = qMin(widget->width(), widget->height());
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter->translate(widget->width() / 2, widget->height() / 2);
    // A side of 100 pixels scales by 0.5, so the disc of radius 99 reaches 49.5 pixels and fits;
    // the longer side keeps free margins.
    painter->scale(side / 200.0, side / 200.0);
}

void fillDisc(QPainter *painter, int radius, const QBrush &brush)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawEllipse(QPointF(0, 0), radius, radius);
    painter->restore();
}

void strokeRing(QPainter *painter, int radius, int penWidth, const QColor &color)
{
    painter->save();
    // The pen straddles the outline: radius 91 with width 10 covers 86 to 96.
    painter->setPen(QPen(color, penWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QPointF(0, 0), radius, radius);
    painter->restore();
}

void paintDiscs(QPainter *painter, int style, const Colors &colors, bool centerHovered)
{
    switch (style) {
    case Black:
    case Custom:
        // Larger discs come first, as each covers the middle of the one before. bg stays visible
        // at 96 to 99 and 83 to 86, on both sides of the ring.
        fillDisc(painter, 99, colors.bg);
        strokeRing(painter, 91, 10, colors.arc);
        fillDisc(painter, 83, colors.base);
        fillDisc(painter, 40, colors.arc);
        fillDisc(painter, 33, colors.border);
        fillDisc(painter, 30, centerHovered ? colors.bg : colors.base);
        break;
    case White:
        fillDisc(painter, 99, QColor(249, 249, 249));
        fillDisc(painter, 90, ringGradient(QColor(34, 163, 169), QColor(240, 201, 136), QColor(211, 77, 37),
                                           QColor(34, 163, 169)));
        fillDisc(painter, 83, QColor(245, 245, 245));
        fillDisc(painter, 33, QColor(208, 208, 208));
        fillDisc(painter, 32, QColor(208, 208, 208));
        fillDisc(painter, 30, centerHovered ? QColor(255, 255, 255) : QColor(245, 245, 245));
        break;
    case Blue:
        paintGradientDiscs(painter,
                           ringGradient(QColor(79, 163, 219), QColor(227, 183, 106), QColor(217, 178, 109),
                                        QColor(79, 163, 219)),
                           {QColor(31, 66, 98), QColor(23, 54, 81), QColor(150, 150, 150)},
                           centerHovered ? QColor(35, 82, 133) : QColor(34, 73, 115));
        break;
    case Purple:
        paintGradientDiscs(painter,
                           ringGradient(QColor(87, 87, 155), QColor(129, 82, 130), QColor(54, 89, 166),
                                        QColor(87, 87, 155)),
                           {QColor(55, 55, 92), QColor(49, 48, 82), QColor(82, 78, 131)},
                           centerHovered ? QColor(85, 81, 137) : QColor(62, 59, 103));
        break;
    default:
        break;
    }
}

QFont glyphFont(const QFont &widgetFont, int pixelSize)
{
    QFont font(widgetFont.family());
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QString glyphOf(const QString &iconText)
{
    uint code = 0;
    return iconglyph::parseCode(iconText, &code) ? iconglyph::textOf(code) : QString();
}

void drawGlyphs(QPainter *painter, const GlyphPass &pass, const QVector<QRectF> &sectors)
{
    painter->save();

    const int centre = sectors.size();
    // hoverColor may emit a press, so it runs here even when the glyph turns out empty and nothing
    // is drawn.
    painter->setPen(pass.centerHovered ? pass.hoverColor(centre) : pass.textColor);
    painter->setFont(glyphFont(pass.widgetFont, 30));
    const QString centerGlyph = glyphOf(pass.centerText);
    if (!centerGlyph.isEmpty())
        painter->drawText(QRectF(-100, -100, 200, 200), Qt::AlignCenter, centerGlyph);

    painter->setFont(glyphFont(pass.widgetFont, 24));
    const QString arrowGlyph = glyphOf(pass.iconText);
    const double turn = sectors.isEmpty() ? 0 : 360.0 / sectors.size();
    for (int i = 0; i < sectors.size(); ++i) {
        // Tested in widget pixels, untouched by the painter's rotation; index i and a turn of i
        // times 45 or 90 degrees must mean the same direction.
        painter->setPen(sectors.at(i).contains(pass.lastPoint) ? pass.hoverColor(i) : pass.textColor);
        if (!arrowGlyph.isEmpty())
            painter->drawText(QRectF(-7, 55, 15, 15), Qt::AlignCenter, arrowGlyph);
        painter->rotate(turn);
    }

    painter->restore();
}

QFont loadIconFont()
{
    // Asked first so that a second pad does not add the font again.
    if (!QFontDatabase().families().contains(kIconFamily))
        QFontDatabase::addApplicationFont(QStringLiteral(":/font/controlIconFont.ttf"));
    QFont font;
    // Asked again because adding the font can fail.
    if (QFontDatabase().families().contains(kIconFamily)) {
        font = QFont(kIconFamily);
        font.setHintingPreference(QFont::PreferNoHinting);
    }
    return font;
}

}  // namespace gaugecloud
