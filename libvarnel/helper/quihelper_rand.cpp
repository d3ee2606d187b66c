#include <QRandomGenerator>

#include <cmath>
#include <cstdlib>

#include "quihelper.h"

double QUIHelper::getRandValue(int min, int max, bool contansMin, bool contansMax)
{
    const qint64 low = contansMin ? qint64(min) : qint64(min) + 1;
    const qint64 high = contansMax ? qint64(max) : qint64(max) - 1;
    if (high < low) {
        return static_cast<double>(low);  // empty range: its lower end
    }
    // One 32-bit draw times the count of allowed values, upper 32 bits kept.
    const quint64 count = static_cast<quint64>(high - low + 1);
    const quint64 draw = QRandomGenerator::global()->generate();
    const quint64 offset = (draw * count) >> 32;
    return static_cast<double>(low + static_cast<qint64>(offset));
}

float QUIHelper::getRandFloat(float min, float max)
{
    const float step = static_cast<float>(std::rand() % 100) / 100.0f;
    return min + step * std::fabs(max - min);
}

QStringList QUIHelper::getRandPoint(int count, float mainLng, float mainLat, float dotLng, float dotLat)
{
    QStringList points;
    QRandomGenerator *generator = QRandomGenerator::global();
    for (int i = 0; i < count; ++i) {
        const float x = mainLng + dotLng * static_cast<float>(generator->generateDouble());
        const float y = mainLat + dotLat * static_cast<float>(generator->generateDouble());
        points << QStringLiteral("%1,%2").arg(static_cast<double>(x), 0, 'f', 8).arg(static_cast<double>(y), 0, 'f', 8);
    }
    return points;
}

int QUIHelper::getRangeValue(int oldMin, int oldMax, int oldValue, int newMin, int newMax)
{
    // Equal old bounds have no mapping; the new minimum is the only sane answer.
    if (oldMax == oldMin) {
        return newMin;
    }
    // 64-bit intermediates: the product of two int spans must not overflow.
    const qint64 scaled = (qint64(newMax) - newMin) * (qint64(oldValue) - oldMin) / (qint64(oldMax) - oldMin);
    return static_cast<int>(static_cast<quint32>(newMin + scaled));
}

QList<QColor> QUIHelper::getColorList()
{
    static const QList<QColor> colors = {
        QColor(0, 176, 180),  QColor(0, 113, 193),  QColor(255, 192, 0),  QColor(72, 103, 149),
        QColor(185, 87, 86),  QColor(0, 177, 125),  QColor(214, 77, 84),  QColor(71, 164, 233),
        QColor(34, 163, 169), QColor(59, 123, 156), QColor(162, 121, 197), QColor(72, 202, 245),
        QColor(0, 150, 121),  QColor(111, 9, 176),  QColor(250, 170, 20)};
    return colors;
}

QStringList QUIHelper::getColorNames()
{
    QStringList names;
    for (const QColor &color : getColorList()) {
        names << color.name();
    }
    return names;
}

QColor QUIHelper::getRandColor()
{
    const QList<QColor> colors = getColorList();
    return colors.at(static_cast<int>(QRandomGenerator::global()->bounded(static_cast<quint32>(colors.size()))));
}
