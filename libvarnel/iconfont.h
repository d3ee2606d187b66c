#ifndef ICONFONT_H
#define ICONFONT_H

// An icon font (pictograms at private code points) loaded from a file or
// resource, drawing single glyphs as widget text or as pixmaps. Every drawing
// call sets its pixel size on the stored font, and the last size stays.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPixmap>

#include "varnel_global.h"

class QAbstractButton;
class QLabel;

class VARNEL_EXPORT IconFont : public QObject
{
    Q_OBJECT

public:
    // Adds fontFile as an application font unless the family is already
    // installed; without the family the default font is kept.
    IconFont(const QString &fontFile, const QString &fontName, QObject *parent = nullptr);
    ~IconFont() override;

    QFont getFont() const;

    // A width x height transparent pixmap with the glyph drawn in color at
    // pixel size `size`, placed by the alignment flags.
    QPixmap getPixmap(const QColor &color, int icon, quint32 size, quint32 width, quint32 height, int flags);
    void setIcon(QAbstractButton *btn, int icon, quint32 size);
    void setIcon(QLabel *lab, int icon, quint32 size);
    // The button's icon becomes getPixmap(...).
    void setPixmap(QAbstractButton *btn, const QColor &color, int icon, quint32 size, quint32 width, quint32 height,
                   int flags);

private:
    void setPixelSize(quint32 size);

    QFont iconFont;
};

#endif  // ICONFONT_H
