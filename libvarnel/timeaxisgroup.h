#ifndef TIMEAXISGROUP_H
#define TIMEAXISGROUP_H

// Several one-day time axes stacked in one plot on a common time scale: one
// band per axis (band 0 on top) with its own bars and its own cursor.
#include <QHash>
#include <QVector>
#include <QWidget>

#include <qcustomplot.h>

#include "varnel_global.h"

class VARNEL_EXPORT TimeAxisGroup : public QWidget
{
    Q_OBJECT

public:
    explicit TimeAxisGroup(QWidget *parent = nullptr);
    ~TimeAxisGroup() override;

    // Sets the number of bands and appends that many cursors. A count below 1
    // is ignored: there would be no band to divide the height into.
    void setTimeAxisCount(int count);

    // A bar in the middle half of band `axisIndex`; shows after the next replot.
    void addBars(unsigned int axisIndex, double start, double end, const QColor &color);
    void clearBars();
    unsigned int getBarsSize(unsigned int axisIndex);

    double getCursorValue(unsigned int axisIndex);
    // Ignored while a mouse button is held on the plot.
    void setCursorValue(unsigned int axisIndex, double value);
    void setCursorVisible(bool visible);
    // When on, a click moves the cursor of every band.
    void syncCursorMovements(bool sync);

    void setDragEnabled(bool enabled);
    void setZoomEnabled(bool enabled);
    // All four sides apply; none is automatic.
    void setMargins(const QMargins &margins);
    void setBackground(const QBrush &brush);
    void resetShowRange();
    void replot();

signals:
    void sig_cursorValueChanged(uint axisIndex, double value);

protected:
    void leaveEvent(QEvent *event) override;

private slots:
    void onSetxAxisRange(QCPRange newRange, QCPRange oldRange);
    void onHandleMousePressEvent(QMouseEvent *event);
    void onHandleMouseReleaseEvent(QMouseEvent *event);
    void onHandleMouseMoveEvent(QMouseEvent *event);

private:
    void initForm();
    void initPlot();
    void initCursor();
    void initSignalSlots();
    void placeCursor(int index, double value);
    void hideHover();

    QCustomPlot *customPlot;
    QVector<QCPItemLine *> cursors;
    QCPItemText *hoverText = nullptr;
    QCPItemStraightLine *hoverLine = nullptr;
    QHash<unsigned int, QVector<QCPBars *>> barsByAxis;
    bool mousePressed = false;
    bool mouseMoved = false;
    bool syncCursors = false;
    quint32 axisCount = 1;
    double bandHeight = 1.0;
};

#endif  // TIMEAXISGROUP_H
