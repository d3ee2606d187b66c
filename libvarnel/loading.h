#ifndef LOADING_H
#define LOADING_H

// Busy indicator: a ring of filled dots whose sizes fall off behind a largest
// dot, drawn on a transparent background and turned one position clockwise at
// every repaint; while running, a repaint is forced every 50 ms.
//
// The setters only store their values; the ring is laid out again at the next
// resize, so callers set them before resizing.

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPointF>
#include <QTimer>

#include "varnel_global.h"

class QPaintEvent;
class QResizeEvent;
class QShowEvent;

class VARNEL_EXPORT Loading : public QDialog
{
    Q_OBJECT

public:
    explicit Loading(QWidget *parent = nullptr);
    ~Loading() override;

    // The process-wide indicator, created without parent on first use.
    static Loading *Instance();

    void setDotColor(const QColor &color);
    void setDotCount(int dotCount);
    void setMaxDiameter(float maxDiameter);
    void setMinDiameter(float minDiameter);

    void start();
    void stop();

public Q_SLOTS:
    // Repaints at once (not a deferred update).
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class LoadingGeometryProbe;  // the tests read the laid-out ring

    int index = 0;
    QColor color = QColor(49, 177, 190);
    int dotCount = 20;
    float minDiameter = 5;
    float maxDiameter = 30;
    int interval = 50;
    QTimer timer;
    float squareWidth = 0;
    float centerDistance = 0;
    QList<float> radiusList;
    QList<QPointF> locationList;
};

#endif  // LOADING_H
