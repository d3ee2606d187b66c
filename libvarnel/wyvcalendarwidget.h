#ifndef WYVCALENDARWIDGET_H
#define WYVCALENDARWIDGET_H

// Month calendar that marks the days of one month holding recordings with a
// small triangle in the corner of their cell, and draws the selected day's
// number in colours of the caller's choice.
#include <QCalendarWidget>
#include <QColor>

#include "varnel_global.h"

class VARNEL_EXPORT WyvCalendarWidget : public QCalendarWidget
{
    Q_OBJECT

public:
    explicit WyvCalendarWidget(QWidget *parent = nullptr);
    ~WyvCalendarWidget() override;

    // Bit d - 1 of `days` marks day d of that month. Does not repaint.
    void setDateSigns(int year, int month, int days);
    void setDateSignColor(const QColor &color);
    void setSelectedDateColor(const QColor &textColor, const QColor &bgColor);

protected:
    void paintCell(QPainter *painter, const QRect &rect, const QDate &date) const override;

private:
    bool isSigned(const QDate &date) const;

    qint32 signYear = 0;
    qint32 signMonth = 0;
    qint32 signDays = 0;
    QColor signColor;
    QColor selectedTextColor;
    QColor selectedBgColor;
};

#endif  // WYVCALENDARWIDGET_H
