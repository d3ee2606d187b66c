#include "dayaxis.h"

#include <algorithm>
#include <cmath>

#include <QGridLayout>
#include <QTime>

namespace DayAxis {

std::optional<QCPRange> guardedRange(const QCPRange &newRange, const QCPRange &oldRange)
{
    const double upper = std::min(newRange.upper, kDaySeconds);
    const double lower = std::max(newRange.lower, 0.0);
    if (upper - lower > kMinimumSpan)
        return QCPRange(lower, upper);
    if (QCPRange::validRange(oldRange))
        return oldRange;
    return std::nullopt;
}

QString timeOfDayText(double seconds)
{
    if (!std::isfinite(seconds))
        return QString();
    double second = std::fmod(std::trunc(seconds), kDaySeconds);
    if (second < 0)
        second += kDaySeconds;
    return QTime(0, 0).addSecs(static_cast<int>(second)).toString(QStringLiteral("hh:mm:ss"));
}

void embedPlot(QWidget *owner, QCustomPlot *plot)
{
    auto *layout = new QGridLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot);
}

QSharedPointer<QCPAxisTickerTime> dayTicker()
{
    QSharedPointer<QCPAxisTickerTime> ticker(new QCPAxisTickerTime);
    ticker->setTimeFormat(QStringLiteral("%h:%m:%s"));
    ticker->setTickCount(6);
    return ticker;
}

void setDragEnabled(QCustomPlot *plot, bool enabled)
{
    plot->setInteraction(QCP::iRangeDrag, enabled);
    plot->axisRect()->setRangeDrag(Qt::Horizontal);
}

void setZoomEnabled(QCustomPlot *plot, bool enabled)
{
    plot->setInteraction(QCP::iRangeZoom, enabled);
    plot->axisRect()->setRangeZoom(Qt::Horizontal);
}

QCPItemStraightLine *makeHoverLine(QCustomPlot *plot)
{
    auto *line = new QCPItemStraightLine(plot);
    line->setLayer(QStringLiteral("overlay"));
    line->setClipToAxisRect(true);
    line->setPen(QPen(QBrush(Qt::red), 1, Qt::DashDotDotLine));
    line->setVisible(false);
    return line;
}

QCPItemText *makeHoverText(QCustomPlot *plot, const QString &family, Qt::Alignment alignment)
{
    auto *text = new QCPItemText(plot);
    text->setLayer(QStringLiteral("overlay"));
    text->setClipToAxisRect(true);
    text->setFont(QFont(family, 10));
    text->setColor(Qt::red);
    text->setPositionAlignment(alignment);
    text->setVisible(false);
    return text;
}

void showHover(QCustomPlot *plot, QCPItemStraightLine *line, QCPItemText *text, double x, double textY)
{
    const QCPRange yRange = plot->yAxis->range();
    line->point1->setCoords(x, yRange.lower);
    line->point2->setCoords(x, yRange.upper);
    line->setVisible(true);
    text->setText(timeOfDayText(x));
    text->position->setCoords(x, textY);
    text->setVisible(true);
    plot->replot();
}

}  // namespace DayAxis
