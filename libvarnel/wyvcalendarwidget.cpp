#include "wyvcalendarwidget.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSignSize = 10;

}  // namespace

WyvCalendarWidget::WyvCalendarWidget(QWidget *parent)
    : QCalendarWidget(parent)
{
}

WyvCalendarWidget::~WyvCalendarWidget() = default;

void WyvCalendarWidget::setDateSigns(int year, int month, int days)
{
    signYear = year;
    signMonth = month;
    signDays = days;
}

void WyvCalendarWidget::setDateSignColor(const QColor &color)
{
    signColor = color;
}

void WyvCalendarWidget::setSelectedDateColor(const QColor &textColor, const QColor &bgColor)
{
    selectedTextColor = textColor;
    selectedBgColor = bgColor;
}

bool WyvCalendarWidget::isSigned(const QDate &date) const
{
    // The mask comes from a device; only days that exist in the marked month
    // can be looked up, so stray high bits mark nothing.
    if (!date.isValid() || date.year() != signYear || date.month() != signMonth)
        return false;
    return (static_cast<quint32>(signDays) >> (date.day() - 1)) & 1u;
}

void WyvCalendarWidget::paintCell(QPainter *painter, const QRect &rect, const QDate &date) const
{
    QCalendarWidget::paintCell(painter, rect, date);
    const QString number = QString::number(date.day());

    if (isSigned(date)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.moveTo(rect.right(), rect.bottom() - kSignSize);
        path.lineTo(rect.right(), rect.bottom());
        path.lineTo(rect.right() - kSignSize, rect.bottom());
        painter->setBrush(QBrush(signColor));
        painter->setPen(signColor);
        painter->drawPath(path);
        painter->restore();

        // Keep the number on top of the mark in small cells.
        painter->save();
        painter->drawText(rect, Qt::AlignCenter, number);
        painter->restore();
    }

    if (date == selectedDate()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBackground(QBrush(selectedBgColor));
        painter->setPen(selectedTextColor);
        painter->drawText(rect, Qt::AlignCenter, number);
        painter->restore();
    }
}
