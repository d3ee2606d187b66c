/*
 * Runs a four-arrow pad whose painting pass doubles as its hit test and which reports a press on a
 * button once unless auto-repeat is on. A press or move requests a repaint; paintEvent derives
 * four hit squares from the widget's size, and the glyph pass calls hoverColor for the one under
 * the mouse, or for the centre. pressEmitted, set there and cleared by the release, keeps later
 * paints of the same press silent, while checkPressed emits further reports from the repeat timer.
 * Positions run from 0 to 4, with 255 until a press first lands on a button.
 */
#include "gaugecloud4.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "gaugecloudpaint.h"

GaugeCloud4::GaugeCloud4(QWidget *parent)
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
      pressEmitted(false),
      position(255),
      positionNames({QStringLiteral("底部"), QStringLiteral("左侧"), QStringLiteral("顶部"), QStringLiteral("右侧"),
                     QStringLiteral("中间")}),
      repeatTimer(new QTimer(this))
{
    // Paler than the black style's press colour, which the eight-way pad keeps.
    colors.press = QColor(QStringLiteral("#4ceeeeee"));
    repeatTimer->setInterval(autoRepeatInterval);
    connect(repeatTimer, &QTimer::timeout, this, &GaugeCloud4::checkPressed);

    iconFont = gaugecloud::loadIconFont();
    // Sets the family that glyphFont later reads from font(); the two glyph sizes are chosen at
    // drawing time.
    setFont(iconFont);
    // Without tracking, moves come just while a button is held and hoverColor would test an
    // outdated point.
    setMouseTracking(true);
}

GaugeCloud4::~GaugeCloud4() = default;

// ---- events ----

void GaugeCloud4::mousePressEvent(QMouseEvent *)
{
    pressed = true;
    update();
}

void GaugeCloud4::mouseReleaseEvent(QMouseEvent *)
{
    // Rearms the report: the next press may emit mousePressed again.
    pressEmitted = false;
    repeatTimer->stop();
    pressed = false;
    update();
    // The centre only toggles on press; a release there stops nothing.
    if (position >= 0 && position <= 3)
        emit mouseReleased(position, positionNames.at(position));
}

void GaugeCloud4::mouseMoveEvent(QMouseEvent *event)
{
    lastPoint = event->pos();
    update();
}

void GaugeCloud4::enterEvent(QEvent *)
{
    update();
}

void GaugeCloud4::leaveEvent(QEvent *)
{
    update();
}

void GaugeCloud4::paintEvent(QPaintEvent *)
{
    const gaugecloud::Geometry g = gaugecloud::geometryOf(this);
    centerRect = g.centerRect();
    centerHovered = twoPtDistance(g.center, lastPoint) <= g.centerRadius();
    // The squares stand clear of the centre circle: at side 200 they begin 52 pixels from the
    // middle and the circle ends at 30, so one paint finds at most one button.
    sectorRects = gaugecloud::sectorsOf(g, 4);

    QPainter painter(this);
    gaugecloud::beginPaint(&painter, this);
    gaugecloud::paintDiscs(&painter, cloudStyle, colors, centerHovered);
    drawText(&painter);
}

// ---- drawing steps ----

void GaugeCloud4::drawArc(QPainter *painter)
{
    gaugecloud::strokeRing(painter, 91, 10, colors.arc);
}

void GaugeCloud4::drawCircle(QPainter *painter, int radius, const QBrush &brush)
{
    gaugecloud::fillDisc(painter, radius, brush);
}

void GaugeCloud4::drawText(QPainter *painter)
{
    const gaugecloud::GlyphPass pass{font(), centerText, iconText, colors.text, centerHovered, lastPoint,
                                     [this](int position) { return hoverColor(position); }};
    gaugecloud::drawGlyphs(painter, pass, sectorRects);
}

QColor GaugeCloud4::hoverColor(int position)
{
    if (pressed) {
        // Follows the mouse during a press: pressing the bottom arrow and dragging to the left one
        // stores 0, then 1, and the release reports 1 though mousePressed gave 0.
        this->position = position;
        // Scheduled at every paint on a button during the press, not just the first; a start that
        // finds the timer running restarts its interval.
        if (autoRepeat)
            QTimer::singleShot(autoRepeatDelay, repeatTimer, qOverload<>(&QTimer::start));
        if (!pressEmitted) {
            // Set before emitting, so a slot that leads to another paint cannot have the press
            // reported twice.
            pressEmitted = true;
            emit mousePressed(position, positionNames.at(position));
        }
    }
    return pressed ? colors.press : colors.enter;
}

double GaugeCloud4::twoPtDistance(const QPointF &a, const QPointF &b)
{
    return gaugecloud::twoPtDistance(a, b);
}

// ---- auto-repeat ----

void GaugeCloud4::checkPressed()
{
    if (!pressed) {
        repeatTimer->stop();
        return;
    }
    // Not held back by pressEmitted, so each tick emits again for the position stored last; 255 is
    // filtered out.
    if (position >= 0 && position <= 4)
        emit mousePressed(position, positionNames.at(position));
}

// ---- sizes ----

QSize GaugeCloud4::sizeHint() const
{
    return QSize(145, 145);
}

QSize GaugeCloud4::minimumSizeHint() const
{
    return QSize(50, 50);
}

// ---- properties ----

QColor GaugeCloud4::getBgColor() const
{
    return colors.bg;
}

QColor GaugeCloud4::getBaseColor() const
{
    return colors.base;
}

QColor GaugeCloud4::getArcColor() const
{
    return colors.arc;
}

QColor GaugeCloud4::getBorderColor() const
{
    return colors.border;
}

QColor GaugeCloud4::getTextColor() const
{
    return colors.text;
}

QColor GaugeCloud4::getEnterColor() const
{
    return colors.enter;
}

QColor GaugeCloud4::getPressColor() const
{
    return colors.press;
}

QString GaugeCloud4::getIconText() const
{
    return iconText;
}

QString GaugeCloud4::getCenterText() const
{
    return centerText;
}

GaugeCloud4::CloudStyle GaugeCloud4::getCloudStyle() const
{
    return cloudStyle;
}

bool GaugeCloud4::getAutoRepeat() const
{
    return autoRepeat;
}

int GaugeCloud4::getAutoRepeatDelay() const
{
    return autoRepeatDelay;
}

int GaugeCloud4::getAutoRepeatInterval() const
{
    return autoRepeatInterval;
}

void GaugeCloud4::setBgColor(const QColor &bgColor)
{
    if (gaugecloud::storeChanged(colors.bg, bgColor))
        update();
}

void GaugeCloud4::setBaseColor(const QColor &baseColor)
{
    if (gaugecloud::storeChanged(colors.base, baseColor))
        update();
}

void GaugeCloud4::setArcColor(const QColor &arcColor)
{
    if (gaugecloud::storeChanged(colors.arc, arcColor))
        update();
}

void GaugeCloud4::setBorderColor(const QColor &borderColor)
{
    if (gaugecloud::storeChanged(colors.border, borderColor))
        update();
}

void GaugeCloud4::setTextColor(const QColor &textColor)
{
    if (gaugecloud::storeChanged(colors.text, textColor))
        update();
}

// Enter and press colours reach the screen through hoverColor, so the repaint shows them just on a
// button under the mouse.
void GaugeCloud4::setEnterColor(const QColor &enterColor)
{
    if (gaugecloud::storeChanged(colors.enter, enterColor))
        update();
}

void GaugeCloud4::setPressColor(const QColor &pressColor)
{
    if (gaugecloud::storeChanged(colors.press, pressColor))
        update();
}

void GaugeCloud4::setIconText(const QString &iconText)
{
    if (gaugecloud::storeChanged(this->iconText, iconText))
        update();
}

void GaugeCloud4::setCenterText(const QString &centerText)
{
    if (gaugecloud::storeChanged(this->centerText, centerText))
        update();
}

void GaugeCloud4::setCloudStyle(GaugeCloud4::CloudStyle cloudStyle)
{
    if (this->cloudStyle == cloudStyle)
        return;
    this->cloudStyle = cloudStyle;
    // Each style except custom assigns a press colour, so the paler one from the constructor is
    // replaced here; black, for example, sets 255, 255, 255.
    gaugecloud::applyStyle(cloudStyle, &colors);
    update();
}

void GaugeCloud4::setAutoRepeat(bool autoRepeat)
{
    this->autoRepeat = autoRepeat;
}

void GaugeCloud4::setAutoRepeatDelay(int autoRepeatDelay)
{
    // Used for the next single shot; one already pending keeps the delay it was given.
    this->autoRepeatDelay = autoRepeatDelay;
}

void GaugeCloud4::setAutoRepeatInterval(int autoRepeatInterval)
{
    this->autoRepeatInterval = autoRepeatInterval;
    // Paler than the black style's press colour, which the eight-way pad keeps.
    colors.press = QColor(QStringLiteral("#4ceeeeee"));
    repeatTimer->setInterval(autoRepeatInterval);
}
