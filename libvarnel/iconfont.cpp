#include "iconfont.h"

#include <limits>

#include <QAbstractButton>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>

#include "iconglyph.h"

namespace {

bool familyInstalled(const QString &family)
{
    return QFontDatabase().families().contains(family);
}

}  // namespace

IconFont::IconFont(const QString &fontFile, const QString &fontName, QObject *parent) : QObject(parent)
{
    if (!familyInstalled(fontName) && QFile::exists(fontFile))
        QFontDatabase::addApplicationFont(fontFile);
    if (familyInstalled(fontName)) {
        iconFont = QFont(fontName);
        iconFont.setHintingPreference(QFont::PreferNoHinting);
    }
}

IconFont::~IconFont() = default;

QFont IconFont::getFont() const
{
    return iconFont;
}

void IconFont::setPixelSize(quint32 size)
{
    // QFont refuses sizes below 1 with a warning and keeps the old one; do the
    // same without the warning.
    if (size >= 1 && size <= quint32(std::numeric_limits<int>::max()))
        iconFont.setPixelSize(int(size));
}

QPixmap IconFont::getPixmap(const QColor &color, int icon, quint32 size, quint32 width, quint32 height, int flags)
{
    setPixelSize(size);
    QPixmap pix(int(qMin<quint32>(width, std::numeric_limits<int>::max())),
                int(qMin<quint32>(height, std::numeric_limits<int>::max())));
    if (pix.isNull())
        return pix;
    pix.fill(Qt::transparent);

    QPainter painter(&pix);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(color);
    painter.setFont(iconFont);
    painter.drawText(pix.rect(), flags, iconglyph::textOf(icon));
    painter.end();
    return pix;
}

void IconFont::setIcon(QAbstractButton *btn, int icon, quint32 size)
{
    setPixelSize(size);
    if (!btn)
        return;
    btn->setFont(iconFont);
    btn->setText(iconglyph::textOf(icon));
}

void IconFont::setIcon(QLabel *lab, int icon, quint32 size)
{
    setPixelSize(size);
    if (!lab)
        return;
    lab->setFont(iconFont);
    lab->setText(iconglyph::textOf(icon));
}

void IconFont::setPixmap(QAbstractButton *btn, const QColor &color, int icon, quint32 size, quint32 width,
                         quint32 height, int flags)
{
    const QPixmap pix = getPixmap(color, icon, size, width, height, flags);
    if (btn)
        btn->setIcon(QIcon(pix));
}
