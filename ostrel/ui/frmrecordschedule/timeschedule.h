#ifndef TIMESCHEDULE_H
#define TIMESCHEDULE_H

// One weekday row of the record schedule: a 24-hour band on which the user
// draws, moves and resizes recording spans with the mouse, and opens the
// span editor with a double-click. The row stores nothing; its owner loads
// and reads the span list.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "timeschedulecore.h"

class TimeSchedule : public QWidget
{
    Q_OBJECT

public:
    explicit TimeSchedule(QWidget *parent = nullptr);

    // Appended as given: no merge, no check.
    void appendTimeSpan(int begin, int end);
    void clearTimeSpans();
    QList<ScheduleSpan> getTimeSpans() const;

    void setSpanColor(const QColor &color);
    void setTextColor(const QColor &color);
    void setBgColor(const QColor &color);
    void setLongTickHeight(int height);
    void setShortTickHeight(int height);

    QString tipText() const { return tip; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyCursor(timeschedule::Cursor cursor);
    void updateTip(int minute);
    void editSpan(int index);

    timeschedule::Drag drag;
    QString tip;
    ScheduleSpan tipSpan;
    QColor spanColor;
    QColor textColor;
    QColor bgColor;
    int longTickHeight = 10;
    int shortTickHeight = 5;
};

#endif  // TIMESCHEDULE_H
