#include "loading.h"

#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QtMath>

#include "helper/quihelper.h"
#include "helper/sharedinstance.h"

Loading::Loading(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&timer, &QTimer::timeout, this, &Loading::refresh);
}

Loading::~Loading() = default;

Loading *Loading::Instance()
{
    return varnel::SharedInstance<Loading>::get();
}

void Loading::setDotColor(const QColor &color)
{
    this->color = color;
}

void Loading::setDotCount(int dotCount)
{
    this->dotCount = dotCount;
}

void Loading::setMaxDiameter(float maxDiameter)
{
    this->maxDiameter = maxDiameter;
}

void Loading::setMinDiameter(float minDiameter)
{
    this->minDiameter = minDiameter;
}

void Loading::start()
{
    timer.setInterval(interval);
    timer.start();
}

void Loading::stop()
{
    timer.stop();
}

void Loading::refresh()
{
    repaint();
}

void Loading::resizeEvent(QResizeEvent *event)
{
    squareWidth = static_cast<float>(qMin(width(), height()));
    centerDistance = squareWidth / 2 - maxDiameter / 2 - 1;

    radiusList.clear();
    locationList.clear();
    // A single dot is the largest one; no step between radii then.
    const float step = dotCount > 1 ? (maxDiameter - minDiameter) / static_cast<float>(dotCount - 1) : 0.0f;
    for (int i = 0; i < dotCount; ++i) {
        radiusList.append(maxDiameter * 0.5f - step * 0.5f * static_cast<float>(i));

        const float angle = -(360.0f / static_cast<float>(dotCount)) * static_cast<float>(i);
        const float radian = angle * 0.017453292f;
        const qreal x = qCos(radian) * centerDistance + squareWidth / 2;
        const qreal y = squareWidth / 2 - qSin(radian) * centerDistance;
        locationList.append(QPointF(x, y));
    }
    QDialog::resizeEvent(event);
}

void Loading::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    // The ring as last laid out; a dot count changed since then takes effect at
    // the next resize.
    const int count = locationList.size();
    if (count <= 0) {
        return;
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color);
    painter.setBrush(color);
    for (int i = 0; i < count; ++i) {
        painter.setPen(color);
        const float radius = radiusList.at((index + count - i) % count);
        painter.drawEllipse(locationList.at(i), radius, radius);
    }
    // Kept below the count so that the sum above cannot overflow.
    index = (index + 1) % count;
}

void Loading::showEvent(QShowEvent *event)
{
    QUIHelper::centerBaseForm = parentWidget();
    QUIHelper::setFormInCenter(this);
    QDialog::showEvent(event);
}
