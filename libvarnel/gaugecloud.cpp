#include "gaugecloud.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "gaugecloudpaint.h"

GaugeCloud::GaugeCloud(QWidget *parent)
    : QWidget(parent),
      bgColor(25, 31, 37),
      baseColor(63, 67, 76),
      arcColor(41, 45, 54),
      borderColor(34, 163, 169),
      textColor(210, 210, 210),
      enterColor(14, 153, 160),
      pressColor(255, 255, 255),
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
    centerHovered = twoPtDistance(g.center, lastPoint) <= g.centerRadius();
    leftRect = g.sector(-3.6, -0.5);
    topRect = g.sector(-0.5, -3.6);
    rightRect = g.sector(2.6, -0.5);
    bottomRect = g.sector(-0.5, 2.6);
    leftTopRect = g.sector(-2.65, -2.65);
    rightTopRect = g.sector(1.65, -2.65);
    leftBottomRect = g.sector(-2.65, 1.65);
    rightBottomRect = g.sector(1.65, 1.65);

    QPainter painter(this);
    gaugecloud::beginPaint(&painter, this);
    const gaugecloud::Colors colors{bgColor, baseColor, arcColor, borderColor, textColor, enterColor, pressColor};
    gaugecloud::paintDiscs(&painter, cloudStyle, colors, centerHovered);
    drawText(&painter);
}

// ---- drawing steps ----

void GaugeCloud::drawArc(QPainter *painter)
{
    gaugecloud::strokeRing(painter, 91, 10, arcColor);
}

void GaugeCloud::drawCircle(QPainter *painter, int radius, const QBrush &brush)
{
    gaugecloud::fillDisc(painter, radius, brush);
}

void GaugeCloud::drawText(QPainter *painter)
{
    painter->save();

    painter->setPen(centerHovered ? hoverColor(8) : textColor);
    painter->setFont(gaugecloud::glyphFont(font(), 30));
    const QString centerGlyph = gaugecloud::glyphOf(centerText);
    if (!centerGlyph.isEmpty())
        painter->drawText(QRectF(-100, -100, 200, 200), Qt::AlignCenter, centerGlyph);

    painter->setFont(gaugecloud::glyphFont(font(), 24));
    const QString arrowGlyph = gaugecloud::glyphOf(iconText);
    const QRectF *sectors[8] = {&bottomRect, &leftBottomRect, &leftRect,  &leftTopRect,
                                &topRect,    &rightTopRect,   &rightRect, &rightBottomRect};
    for (int i = 0; i < 8; ++i) {
        painter->setPen(sectors[i]->contains(lastPoint) ? hoverColor(i) : textColor);
        if (!arrowGlyph.isEmpty())
            painter->drawText(QRectF(-7, 55, 15, 15), Qt::AlignCenter, arrowGlyph);
        painter->rotate(45);
    }

    painter->restore();
}

QColor GaugeCloud::hoverColor(int position)
{
    if (pressed) {
        this->position = position;
        if (autoRepeat)
            QTimer::singleShot(autoRepeatDelay, repeatTimer, qOverload<>(&QTimer::start));
        emit mousePressed(position, positionNames.at(position));
    }
    return pressed ? pressColor : enterColor;
}

double GaugeCloud::twoPtDistance(const QPointF &a, const QPointF &b)
{
    return gaugecloud::twoPtDistance(a, b);
}

// ---- auto-repeat ----

void GaugeCloud::checkPressed()
{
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
    return bgColor;
}

QColor GaugeCloud::getBaseColor() const
{
    return baseColor;
}

QColor GaugeCloud::getArcColor() const
{
    return arcColor;
}

QColor GaugeCloud::getBorderColor() const
{
    return borderColor;
}

QColor GaugeCloud::getTextColor() const
{
    return textColor;
}

QColor GaugeCloud::getEnterColor() const
{
    return enterColor;
}

QColor GaugeCloud::getPressColor() const
{
    return pressColor;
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

void GaugeCloud::setBgColor(const QColor &bgColor)
{
    if (gaugecloud::storeChanged(this->bgColor, bgColor))
        update();
}

void GaugeCloud::setBaseColor(const QColor &baseColor)
{
    if (gaugecloud::storeChanged(this->baseColor, baseColor))
        update();
}

void GaugeCloud::setArcColor(const QColor &arcColor)
{
    if (gaugecloud::storeChanged(this->arcColor, arcColor))
        update();
}

void GaugeCloud::setBorderColor(const QColor &borderColor)
{
    if (gaugecloud::storeChanged(this->borderColor, borderColor))
        update();
}

void GaugeCloud::setTextColor(const QColor &textColor)
{
    if (gaugecloud::storeChanged(this->textColor, textColor))
        update();
}

void GaugeCloud::setEnterColor(const QColor &enterColor)
{
    if (gaugecloud::storeChanged(this->enterColor, enterColor))
        update();
}

void GaugeCloud::setPressColor(const QColor &pressColor)
{
    if (gaugecloud::storeChanged(this->pressColor, pressColor))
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
    gaugecloud::Colors colors{bgColor, baseColor, arcColor, borderColor, textColor, enterColor, pressColor};
    gaugecloud::applyStyle(cloudStyle, &colors);
    bgColor = colors.bg;
    baseColor = colors.base;
    arcColor = colors.arc;
    borderColor = colors.border;
    textColor = colors.text;
    enterColor = colors.enter;
    pressColor = colors.press;
    update();
}

void GaugeCloud::setAutoRepeat(bool autoRepeat)
{
    this->autoRepeat = autoRepeat;
}

void GaugeCloud::setAutoRepeatDelay(int autoRepeatDelay)
{
    this->autoRepeatDelay = autoRepeatDelay;
}

void GaugeCloud::setAutoRepeatInterval(int autoRepeatInterval)
{
    this->autoRepeatInterval = autoRepeatInterval;
    repeatTimer->setInterval(autoRepeatInterval);
}
