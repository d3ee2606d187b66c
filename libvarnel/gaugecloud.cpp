/*
 * Turns mouse input on a round pad into position signals, with the painting pass doing the hit
 * test. The press and move handlers record the pressed flag and the last point and request a
 * repaint; paintEvent rebuilds the hit squares, and drawText hands them to drawGlyphs, which calls
 * back hoverColor for the button under the mouse. There a held button sets the position and emits
 * mousePressed, so the first report of a press comes from a paint. checkPressed repeats the signal
 * from the timer until the release.
 */
#include "gaugecloud.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "gaugecloudpaint.h"

GaugeCloud::GaugeCloud(QWidget *parent)
    : QWidget(parent),
      colors(gaugecloud::defaultColors()),
      iconText(QStringLiteral("0xe614")),
      centerText(QStringLiteral("0xe65e")),
      cloudStyle(CloudStyle_Blue),
      autoRepeat(false),
      autoRepeatDelay(500),
      autoRepeatInterval(200),
      pressed(false),
      centerHovered(false),
      position(255),
      positionNames({QStringLiteral("底部"), QStringLiteral("左下角"), QStringLiteral("左侧"), QStringLiteral("左上角"),
                     QStringLiteral("顶部"), QStringLiteral("右上角"), QStringLiteral("右侧"), QStringLiteral("右下角"),
                     QStringLiteral("中间")}),
      repeatTimer(new QTimer(this))
{
    repeatTimer->setInterval(autoRepeatInterval);
    connect(repeatTimer, &QTimer::timeout, this, &GaugeCloud::checkPressed);

    iconFont = gaugecloud::loadIconFont();
    setFont(iconFont);
    // Moves must arrive with no button down: a press does not store its point, so hoverColor
    // relies on the last move.
    setMouseTracking(true);
}

GaugeCloud::~GaugeCloud() = default;

// ---- events ----

void GaugeCloud::mousePressEvent(QMouseEvent *)
{
    pressed = true;
    update();
}

void GaugeCloud::mouseReleaseEvent(QMouseEvent *)
{
    repeatTimer->stop();
    pressed = false;
    update();
    // position is the last one hoverColor stored; before the first it is 255 and the name is
    // empty.
    emit mouseReleased(position, nameOf(position));
}

void GaugeCloud::mouseMoveEvent(QMouseEvent *event)
{
    lastPoint = event->pos();
    update();
}

void GaugeCloud::enterEvent(QEvent *)
{
    update();
}

void GaugeCloud::leaveEvent(QEvent *)
{
    update();
}

void GaugeCloud::paintEvent(QPaintEvent *)
{
    const gaugecloud::Geometry g = gaugecloud::geometryOf(this);
    centerRect = g.centerRect();
    // Both points are in widget pixels. For a side of 200 the radius is 30, the same as the centre
    // disc painted in logical units.
    centerHovered = twoPtDistance(g.center, lastPoint) <= g.centerRadius();
    sectorRects = gaugecloud::sectorsOf(g, 8);

    QPainter painter(this);
    gaugecloud::beginPaint(&painter, this);
    gaugecloud::paintDiscs(&painter, cloudStyle, colors, centerHovered);
    drawText(&painter);
}

// ---- drawing steps ----

void GaugeCloud::drawArc(QPainter *painter)
{
    gaugecloud::strokeRing(painter, 91, 10, colors.arc);
}

void GaugeCloud::drawCircle(QPainter *painter, int radius, const QBrush &brush)
{
    gaugecloud::fillDisc(painter, radius, brush);
}

void GaugeCloud::drawText(QPainter *painter)
{
    const gaugecloud::GlyphPass pass{font(), centerText, iconText, colors.text, centerHovered, lastPoint,
                                     [this](int position) { return hoverColor(position); }};
    gaugecloud::drawGlyphs(painter, pass, sectorRects);
}

QColor GaugeCloud::hoverColor(int position)
{
    if (pressed) {
        this->position = position;
        // The repeat timer starts after the delay and first fires one interval later: with 500 and
        // 200 that is 700 ms after this paint. Each further paint on a button while held schedules
        // another start, which restarts the interval.
        if (autoRepeat)
            QTimer::singleShot(autoRepeatDelay, repeatTimer, qOverload<>(&QTimer::start));
        // The nine names cover what drawGlyphs passes in: 0 to 7 for the squares and 8 for the
        // centre.
        emit mousePressed(position, positionNames.at(position));
    }
    return pressed ? colors.press : colors.enter;
}

double GaugeCloud::twoPtDistance(const QPointF &a, const QPointF &b)
{
    return gaugecloud::twoPtDistance(a, b);
}

// ---- auto-repeat ----

void GaugeCloud::checkPressed()
{
    // A release within the delay leaves the single shot pending; it starts the timer later, and
    // this first tick stops it again.
    if (!pressed) {
        repeatTimer->stop();
        return;
    }
    emit mousePressed(position, nameOf(position));
}

QString GaugeCloud::nameOf(int position) const
{
    return position >= 0 && position < positionNames.size() ? positionNames.at(position) : QString();
}

// ---- sizes ----

QSize GaugeCloud::sizeHint() const
{
    return QSize(200, 200);
}

QSize GaugeCloud::minimumSizeHint() const
{
    return QSize(50, 50);
}

// ---- properties ----

QColor GaugeCloud::getBgColor() const
{
    return colors.bg;
}

QColor GaugeCloud::getBaseColor() const
{
    return colors.base;
}

QColor GaugeCloud::getArcColor() const
{
    return colors.arc;
}

QColor GaugeCloud::getBorderColor() const
{
    return colors.border;
}

QColor GaugeCloud::getTextColor() const
{
    return colors.text;
}

QColor GaugeCloud::getEnterColor() const
{
    return colors.enter;
}

QColor GaugeCloud::getPressColor() const
{
    return colors.press;
}

QString GaugeCloud::getIconText() const
{
    return iconText;
}

QString GaugeCloud::getCenterText() const
{
    return centerText;
}

GaugeCloud::CloudStyle GaugeCloud::getCloudStyle() const
{
    return cloudStyle;
}

bool GaugeCloud::getAutoRepeat() const
{
    return autoRepeat;
}

int GaugeCloud::getAutoRepeatDelay() const
{
    return autoRepeatDelay;
}

int GaugeCloud::getAutoRepeatInterval() const
{
    return autoRepeatInterval;
}

// bg, base, arc and border show in the black and custom styles; the other styles paint their discs
// with fixed colours.
void GaugeCloud::setBgColor(const QColor &bgColor)
{
    if (gaugecloud::storeChanged(colors.bg, bgColor))
        update();
}

void GaugeCloud::setBaseColor(const QColor &baseColor)
{
    if (gaugecloud::storeChanged(colors.base, baseColor))
        update();
}

void GaugeCloud::setArcColor(const QColor &arcColor)
{
    if (gaugecloud::storeChanged(colors.arc, arcColor))
        update();
}

void GaugeCloud::setBorderColor(const QColor &borderColor)
{
    if (gaugecloud::storeChanged(colors.border, borderColor))
        update();
}

void GaugeCloud::setTextColor(const QColor &textColor)
{
    if (gaugecloud::storeChanged(colors.text, textColor))
        update();
}

void GaugeCloud::setEnterColor(const QColor &enterColor)
{
    if (gaugecloud::storeChanged(colors.enter, enterColor))
        update();
}

void GaugeCloud::setPressColor(const QColor &pressColor)
{
    if (gaugecloud::storeChanged(colors.press, pressColor))
        update();
}

void GaugeCloud::setIconText(const QString &iconText)
{
    if (gaugecloud::storeChanged(this->iconText, iconText))
        update();
}

void GaugeCloud::setCenterText(const QString &centerText)
{
    if (gaugecloud::storeChanged(this->centerText, centerText))
        update();
}

void GaugeCloud::setCloudStyle(GaugeCloud::CloudStyle cloudStyle)
{
    if (this->cloudStyle == cloudStyle)
        return;
    this->cloudStyle = cloudStyle;
    // Overwrites text and press colours given through the setters, except for the custom style,
    // which leaves them as they are.
    gaugecloud::applyStyle(cloudStyle, &colors);
    update();
}

void GaugeCloud::setAutoRepeat(bool autoRepeat)
{
    // Read by hoverColor while a press is held; a repeat already running goes on until the
    // release.
    this->autoRepeat = autoRepeat;
}

void GaugeCloud::setAutoRepeatDelay(int autoRepeatDelay)
{
    this->autoRepeatDelay = autoRepeatDelay;
}

void GaugeCloud::setAutoRepeatInterval(int autoRepeatInterval)
{
    this->autoRepeatInterval = autoRepeatInterval;
    // A running timer is rescheduled with the new interval, so a repeat in progress changes pace
    // at once.
    repeatTimer->setInterval(autoRepeatInterval);
}
