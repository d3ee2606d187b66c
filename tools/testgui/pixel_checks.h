#ifndef PIXEL_CHECKS_H
#define PIXEL_CHECKS_H

// Pixel checks on grabbed widgets and screenshots: where a colour is, and
// where it is not.
#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

namespace helpertest {

inline int countPixels(const QImage &image, const QRect &area, const QColor &color)
{
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                ++count;
    return count;
}

// Pixels within `tolerance` of `color` in each channel: decoded video comes
// back close to its colours, rarely on them.
inline int countPixelsNear(const QImage &image, const QRect &area, const QColor &color, int tolerance)
{
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QColor got = image.pixelColor(x, y);
            if (std::abs(got.red() - color.red()) <= tolerance && std::abs(got.green() - color.green()) <= tolerance &&
                std::abs(got.blue() - color.blue()) <= tolerance)
                ++count;
        }
    return count;
}

// Pixels of `color` anywhere outside `area`.
inline int countPixelsOutside(const QImage &image, const QRect &area, const QColor &color)
{
    return countPixels(image, image.rect(), color) - countPixels(image, area, color);
}

}  // namespace helpertest

#endif  // PIXEL_CHECKS_H
