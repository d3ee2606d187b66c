#ifndef ICONFONTHELPER_H
#define ICONFONTHELPER_H

// Front for callers whose glyphs are spread over several icon fonts: a
// subclass names the font that holds a glyph code, and the drawing calls are
// forwarded to it. A code that no font holds (null) draws nothing.
#include <QColor>
#include <QPixmap>

#include "varnel_global.h"

class QAbstractButton;
class QLabel;
class IconFont;

class VARNEL_EXPORT IconFontHelper
{
public:
    IconFontHelper() = default;
    IconFontHelper(const IconFontHelper &) = default;
    IconFontHelper(IconFontHelper &&) = default;
    IconFontHelper &operator=(const IconFontHelper &) = default;
    IconFontHelper &operator=(IconFontHelper &&) = default;

    virtual IconFont *iconFontFor(int icon) = 0;

    QPixmap getPixmap(const QColor &color, int icon, quint32 size, quint32 width, quint32 height, int flags);
    void setIcon(QAbstractButton *btn, int icon, quint32 size);
    void setIcon(QLabel *lab, int icon, quint32 size);
    void setPixmap(QAbstractButton *btn, const QColor &color, int icon, quint32 size, quint32 width, quint32 height,
                   int flags);

protected:
    // Not deleted through this front: it has no virtual destructor.
    ~IconFontHelper() = default;
};

#endif  // ICONFONTHELPER_H
