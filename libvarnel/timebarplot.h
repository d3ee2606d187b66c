#ifndef TIMEBARPLOT_H
#define TIMEBARPLOT_H

// One day of recordings on a 24-hour axis: coloured bars per segment, a
// playback cursor placed by clicking, and the time under the mouse.
#include <QVector>
#include <QWidget>

#include <qcustomplot.h>

#include "varnel_global.h"

class VARNEL_EXPORT TimeBarPlot : public QWidget
{
    Q_OBJECT

public:
    explicit TimeBarPlot(QWidget *parent = nullptr);
    ~TimeBarPlot() override;

    // One bar from `start` to `end` seconds, centred at y = `height` and
    // `height` tall. Shows after the next replot.
    void addBars(double start, double end, double height, const QColor &color);
    void clearBars();
    unsigned int getBarsSize();

    double getCursorValue();
    // Ignored while a mouse button is held on the plot, so that a position
    // report from playback cannot fight the user's click.
    void setCursorValue(double value);
    void setCursorVisible(bool visible);

    void setDragEnabled(bool enabled);
    void setZoomEnabled(bool enabled);
    void setYAxisHeight(double height);
    // Left and right stay automatic (room for the labels); top and bottom apply.
    void setMargins(const QMargins &margins);
    void setBackground(const QBrush &brush);
    void resetShowRange();
    void replot();

signals:
    void sig_cursorValueChanged(double value);

protected:
    void leaveEvent(QEvent *event) override;

private slots:
    void setxAxisRange(QCPRange newRange, QCPRange oldRange);
    void handleMousePressEvent(QMouseEvent *event);
    void handleMouseReleaseEvent(QMouseEvent *event);
    void handleMouseMoveEvent(QMouseEvent *event);

private:
    void initPlot();
    void initCursor();
    void placeCursor(double value);
    void hideHover();

    QCustomPlot *customPlot;
    QCPItemStraightLine *cursorLine = nullptr;
    QCPItemText *hoverText = nullptr;
    QCPItemStraightLine *hoverLine = nullptr;
    QVector<QCPBars *> bars;
    bool mousePressed = false;
    bool mouseMoved = false;
};

#endif  // TIMEBARPLOT_H
