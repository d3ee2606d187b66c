#include "iconfonthelper.h"

#include "iconfont.h"

QPixmap IconFontHelper::getPixmap(const QColor &color, int icon, quint32 size, quint32 width, quint32 height,
                                  int flags)
{
    IconFont *font = iconFontFor(icon);
    return font ? font->getPixmap(color, icon, size, width, height, flags) : QPixmap();
}

void IconFontHelper::setIcon(QAbstractButton *btn, int icon, quint32 size)
{
    if (IconFont *font = iconFontFor(icon))
        font->setIcon(btn, icon, size);
}

void IconFontHelper::setIcon(QLabel *lab, int icon, quint32 size)
{
    if (IconFont *font = iconFontFor(icon))
        font->setIcon(lab, icon, size);
}

void IconFontHelper::setPixmap(QAbstractButton *btn, const QColor &color, int icon, quint32 size, quint32 width,
                               quint32 height, int flags)
{
    if (IconFont *font = iconFontFor(icon))
        font->setPixmap(btn, color, icon, size, width, height, flags);
}
