#ifndef DAYAXIS_H
#define DAYAXIS_H

// Rules shared by the one-day timelines: the x axis shows the seconds of one
// day and may be panned and zoomed only inside it. Also the plot parts both
// timelines build and drive alike.
#include <optional>

#include <QString>

#include <qcustomplot.h>

namespace DayAxis {

constexpr double kDaySeconds = 86400.0;
// Narrower views than this are refused: the tick labels would repeat.
constexpr double kMinimumSpan = 30.0;

// The range to put on the axis after it changed from `oldRange` to `newRange`,
// or nothing when the axis must stay as it is.
std::optional<QCPRange> guardedRange(const QCPRange &newRange, const QCPRange &oldRange);

// "hh:mm:ss" of a position in seconds, truncated to whole seconds and wrapped
// onto the clock so that positions past midnight (or before it) still read as
// a time of day. Empty for a position that is not a finite number.
QString timeOfDayText(double seconds);

// Fills `owner` with `plot` (a grid layout without margins).
void embedPlot(QWidget *owner, QCustomPlot *plot);

// The time ticker of the x axes: "%h:%m:%s" with 6 ticks.
QSharedPointer<QCPAxisTickerTime> dayTicker();

// Range drag or wheel zoom on or off, horizontal only.
void setDragEnabled(QCustomPlot *plot, bool enabled);
void setZoomEnabled(QCustomPlot *plot, bool enabled);

// The hover line (red, dash-dot-dot) and the hover text (red, 10 points of
// `family`, placed by `alignment`), both on the layer "overlay", clipped to
// the axis rectangle and hidden.
QCPItemStraightLine *makeHoverLine(QCustomPlot *plot);
QCPItemText *makeHoverText(QCustomPlot *plot, const QString &family, Qt::Alignment alignment);

// Puts the hover line at x across the y range and the time of day of x at
// (x, textY), shows both and replots.
void showHover(QCustomPlot *plot, QCPItemStraightLine *line, QCPItemText *text, double x, double textY);

}  // namespace DayAxis

#endif  // DAYAXIS_H
