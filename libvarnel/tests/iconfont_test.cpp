/*
 * Drives the embedded icon font through IconFont and an IconFontHelper subclass, and judges the
 * results by rendered pixels, widget text and font sizes. Glyphs are drawn into transparent
 * images, whose ink is then measured for shape, colour and place. Application fonts belong to the
 * whole process, so the loading test has to run before another test creates an IconFont for the
 * embedded file; gtest's default definition order gives that, shuffling does not. An IconFont also
 * keeps the last pixel size asked for, and many checks read that size to see which object did the
 * work.
 */
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRawFont>

#include <gtest/gtest.h>

#include "iconfont.h"
#include "iconfonthelper.h"
#include "offscreen_application.h"

namespace {

const QString kResource = QStringLiteral(":/font/controlIconFont.ttf");
const QString kFamily = QStringLiteral("controlIconFont");
// Any other font file, used to see which application font slot is free next.
const QString kProbeFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

bool familyInstalled(const QString &family)
{
    return QFontDatabase().families().contains(family);
}

// Application fonts take the lowest free slot: a removed probe leaves a hole
// that the next added font fills.
int makeHole()
{
    // The probe is removed at once, so the returned id names a slot that is free again. nextSlot()
    // repeats these steps later: an equal id means that nothing took the slot in between.
    const int id = QFontDatabase::addApplicationFont(kProbeFont);
    QFontDatabase::removeApplicationFont(id);
    return id;
}

int nextSlot()
{
    const int id = QFontDatabase::addApplicationFont(kProbeFont);
    QFontDatabase::removeApplicationFont(id);
    return id;
}

// Ink of a glyph drawn alone, white on transparent.
QImage drawGlyph(const QFont &family, uint code, int pixelSize, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would count as ink without this fill.
    image.fill(Qt::transparent);
    QFont font = family;
    font.setPixelSize(pixelSize);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUcs4(&code, 1));
    return image;
}

QRect inkBounds(const QImage &image)
{
    // A null rectangle united with a pixel gives that pixel, so no start value is needed, and an
    // image without ink returns an empty rectangle. Any alpha above 0 counts, soft edges included.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Counts pixels that are more than half opaque, so faint edge pixels do not widen a row. The row
// must lie inside the image.
int inkInRow(const QImage &image, int y)
{
    int n = 0;
    for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) > 127)
            ++n;
    return n;
}

// ---- the embedded font ----

TEST(IconFontTest, LoadsTheEmbeddedFontOnceAndOnlyWhenMissing)
{
    ASSERT_TRUE(QFile::exists(kResource));
    ASSERT_TRUE(QFile::exists(kProbeFont)) << "fonts-dejavu-core is needed for this test";
    ASSERT_FALSE(familyInstalled(kFamily)) << "nothing in this program loads the icon font before this test";

    const int hole = makeHole();
    IconFont first(kResource, kFamily);
    EXPECT_TRUE(familyInstalled(kFamily));
    EXPECT_EQ(first.getFont().family(), kFamily);
    EXPECT_EQ(first.getFont().hintingPreference(), QFont::PreferNoHinting);
    // If the hole was slot 0, the icon font now sits in slot 0 and the probe is given another one.
    EXPECT_NE(nextSlot(), hole);  // the font file took the free slot

    // The family is installed now: a second object does not add the file again.
    const int secondHole = makeHole();
    IconFont second(kResource, kFamily);
    EXPECT_EQ(second.getFont().family(), kFamily);
    EXPECT_EQ(nextSlot(), secondHole);
}

TEST(IconFontTest, EmbeddedFontHoldsBothGlyphsOfOurDesign)
{
    QFile file(kResource);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // QRawFont uses this file's data without font fallback, so a character it supports is not
    // borrowed from a system font.
    const QRawFont raw(file.readAll(), 64);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), kFamily);
    EXPECT_TRUE(raw.supportsCharacter(0xE614u));
    EXPECT_TRUE(raw.supportsCharacter(0xE65Eu));
    EXPECT_FALSE(raw.supportsCharacter(QLatin1Char('A')));
    for (uint code : {0xE614u, 0xE65Eu}) {
        const QVector<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&code, 1));
        ASSERT_EQ(glyphs.size(), 1);
        // Glyph index 0 is the font's missing-glyph entry, so a real glyph has another index.
        EXPECT_NE(glyphs.at(0), 0u);
        EXPECT_FALSE(raw.pathForGlyph(glyphs.at(0)).isEmpty());
    }

    IconFont font(kResource, kFamily);
    // The arrow points down: wide at the top, narrowing to its tip.
    const QImage arrow = drawGlyph(font.getFont(), 0xE614, 96, QSize(120, 120));
    const QRect arrowBox = inkBounds(arrow);
    ASSERT_FALSE(arrowBox.isEmpty());
    // In a plain downward triangle, the row a quarter of the way down is 3/4 of the full width and
    // the row a quarter above the tip is 1/4, a ratio of 3. Asking for more than 2 leaves room for
    // another outline but fails for an arrow pointing up.
    EXPECT_GT(inkInRow(arrow, arrowBox.top() + arrowBox.height() / 4),
              2 * inkInRow(arrow, arrowBox.bottom() - arrowBox.height() / 4));
    EXPECT_GT(arrowBox.width(), arrowBox.height());

    // The refresh symbol: two arcs around an empty middle, in every quadrant.
    const QImage refresh = drawGlyph(font.getFont(), 0xE65E, 96, QSize(120, 120));
    const QRect box = inkBounds(refresh);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(qAlpha(refresh.pixel(box.center())), 0);
    const QPoint c = box.center();
    // QRect built from two points includes both of them, so the four quadrants share the centre
    // row and column and leave no gap between them.
    for (const QRect &quadrant : {QRect(box.topLeft(), c), QRect(QPoint(c.x(), box.top()), QPoint(box.right(), c.y())),
                                  QRect(QPoint(box.left(), c.y()), QPoint(c.x(), box.bottom())),
                                  QRect(c, box.bottomRight())}) {
        EXPECT_FALSE(inkBounds(refresh.copy(quadrant)).isEmpty());
    }
    // Both fit the 15-pixel boxes that the pads draw them into at 24 pixels.
    for (uint code : {0xE614u, 0xE65Eu}) {
        // The 40-pixel canvas is larger than the limit, so a glyph that is too big shows its real
        // size instead of being clipped to a passing one.
        const QRect small = inkBounds(drawGlyph(font.getFont(), code, 24, QSize(40, 40)));
        EXPECT_LE(small.width(), 15) << code;
        EXPECT_LE(small.height(), 15) << code;
    }
}

TEST(IconFontTest, MissingFileOrUnknownFamilyKeepsTheDefaultFont)
{
    IconFont missing(QStringLiteral("/nonexistent/icons.ttf"), QStringLiteral("noSuchIconFamily"));
    EXPECT_EQ(missing.getFont(), QFont());
    IconFont wrongFamily(kResource, QStringLiteral("noSuchIconFamily"));
    EXPECT_EQ(wrongFamily.getFont(), QFont());
    // Glyph calls still work with the default font.
    QLabel label;
    wrongFamily.setIcon(&label, 0x41, 12);
    EXPECT_EQ(label.text(), QStringLiteral("A"));
}

// ---- drawing glyphs ----

TEST(IconFontTest, PixmapIsTransparentOutsideTheGlyph)
{
    IconFont font(kResource, kFamily);
    // In this unpremultiplied format a half-covered red pixel reads as red near 255 with alpha
    // near 128, so the colour limits below also hold on soft edges.
    const QImage image =
        font.getPixmap(Qt::red, 0xE614, 16, 20, 20, Qt::AlignCenter).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(20, 20));
    EXPECT_EQ(font.getFont().pixelSize(), 16);

    const QRect ink = inkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    // Centred: equal margins on both sides within a pixel.
    EXPECT_LE(qAbs(ink.left() - (19 - ink.right())), 1);
    // 19 is the last index of a 20-pixel side: ink from row 5 to row 15 leaves 5 rows above and 4
    // below, which still passes.
    EXPECT_LE(qAbs(ink.top() - (19 - ink.bottom())), 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (!ink.contains(x, y)) {
                EXPECT_EQ(pixel.alpha(), 0) << x << "," << y;
            } else if (pixel.alpha() > 0) {
                EXPECT_GE(pixel.red(), 240);  // only the pen's colour, no background
                EXPECT_LE(pixel.green() + pixel.blue(), 20);
            }
        }
    // The arrow covers only part of its bounding box: the rest is clear.
    int clear = 0;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x)
            clear += image.pixelColor(x, y).alpha() == 0;
    // A filled background would leave no clear pixel at all; a plain triangle leaves about half of
    // its box.
    EXPECT_GT(clear, ink.width() * ink.height() / 5);

    // Ink at most 15 wide at 24 pixels is about 10 wide at 16, so centred in 40 pixels it would
    // start near column 15. A left edge below 8 therefore shows that the alignment is honoured.
    const QImage topLeft = font.getPixmap(Qt::red, 0xE614, 16, 40, 40, Qt::AlignLeft | Qt::AlignTop).toImage();
    EXPECT_LT(inkBounds(topLeft).left(), 8);
    EXPECT_LT(inkBounds(topLeft).top(), 12);
}

TEST(IconFontTest, WidgetsGetTheFontTheGlyphAndThePixelSize)
{
    IconFont font(kResource, kFamily);
    QPushButton button;
    font.setIcon(&button, 0xE614, 18);
    EXPECT_EQ(button.font().family(), kFamily);
    EXPECT_EQ(button.font().pixelSize(), 18);
    EXPECT_EQ(button.text(), QString(QChar(0xE614)));
    EXPECT_EQ(font.getFont().pixelSize(), 18);

    QLabel label;
    font.setIcon(&label, 0xE65E, 22);
    EXPECT_EQ(label.font().pixelSize(), 22);
    EXPECT_EQ(label.text(), QString(QChar(0xE65E)));
    EXPECT_EQ(font.getFont().pixelSize(), 22);  // the last size stays

    font.setPixmap(&button, Qt::blue, 0xE65E, 16, 24, 24, Qt::AlignCenter);
    EXPECT_EQ(font.getFont().pixelSize(), 16);
    ASSERT_FALSE(button.icon().isNull());
    // Image comparison also compares formats, so both sides are converted to the same one first.
    EXPECT_EQ(button.icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32),
              font.getPixmap(Qt::blue, 0xE65E, 16, 24, 24, Qt::AlignCenter).toImage().convertToFormat(
                  QImage::Format_ARGB32));

    // Codes beyond the first plane become a pair; codes that are no character, nothing.
    font.setIcon(&label, 0x1F512, 12);
    // 0x1F512 is stored in UTF-16 as the surrogates 0xD83D and 0xDD12, hence a size of 2 for one
    // character.
    EXPECT_EQ(label.text().size(), 2);
    // A negative code, the first surrogate, and the first value past the Unicode range, which ends
    // at 0x10FFFF.
    for (int bad : {-1, 0xD800, 0x110000}) {
        font.setIcon(&label, bad, 12);
        EXPECT_TRUE(label.text().isEmpty()) << bad;
    }
    // The cast selects the QLabel overload, since a bare nullptr would suit the button as well.
    // The size is still stored although there is no widget to change.
    font.setIcon(static_cast<QLabel *>(nullptr), 0xE614, 30);
    EXPECT_EQ(font.getFont().pixelSize(), 30);
}

// ---- the front over several fonts ----

class TwoFonts : public IconFontHelper
{
public:
    TwoFonts(IconFont *low, IconFont *high) : low(low), high(high) {}
    // The ranges are half open: 0xE614 goes to low, 0xE65E to high, and 0xF000 to neither. The
    // null result is how a code without a font is reported to the forwarding methods.
    IconFont *iconFontFor(int icon) override
    {
        if (icon >= 0xE600 && icon < 0xE650)
            return low;
        if (icon >= 0xE650 && icon < 0xE700)
            return high;
        return nullptr;
    }

private:
    // Not owned: the fonts must outlive the helper and its copies, which share these pointers.
    IconFont *low;
    IconFont *high;
};

TEST(IconFontHelperTest, ForwardsToTheFontThatHoldsTheGlyph)
{
    IconFont low(kResource, kFamily);
    IconFont high(kResource, kFamily);
    TwoFonts helper(&low, &high);
    // Both objects hold the same font file, so the glyphs cannot tell them apart. The pixel size
    // can: a call changes it in the object it reached and leaves the other one alone.
    const int lowSize = low.getFont().pixelSize();

    QLabel label;
    helper.setIcon(&label, 0xE65E, 20);
    EXPECT_EQ(high.getFont().pixelSize(), 20);
    EXPECT_EQ(low.getFont().pixelSize(), lowSize);
    EXPECT_EQ(label.text(), QString(QChar(0xE65E)));

    QPushButton button;
    helper.setIcon(&button, 0xE614, 26);
    EXPECT_EQ(low.getFont().pixelSize(), 26);
    EXPECT_EQ(button.font().pixelSize(), 26);

    const QImage viaHelper = helper.getPixmap(Qt::green, 0xE65E, 14, 20, 20, Qt::AlignCenter).toImage();
    // This has to be checked before the direct call below, which sets the same size on the same
    // object itself.
    EXPECT_EQ(high.getFont().pixelSize(), 14);
    EXPECT_EQ(viaHelper, high.getPixmap(Qt::green, 0xE65E, 14, 20, 20, Qt::AlignCenter).toImage());

    helper.setPixmap(&button, Qt::green, 0xE614, 12, 16, 16, Qt::AlignCenter);
    EXPECT_EQ(low.getFont().pixelSize(), 12);
    EXPECT_FALSE(button.icon().isNull());

    // A code no font holds draws nothing and changes nothing.
    EXPECT_TRUE(helper.getPixmap(Qt::green, 0xF000, 14, 20, 20, Qt::AlignCenter).isNull());
    helper.setIcon(&label, 0xF000, 40);
    EXPECT_EQ(label.text(), QString(QChar(0xE65E)));
    // Still the 14 of the last forwarded call, not the 40 asked for with the unknown code.
    EXPECT_EQ(high.getFont().pixelSize(), 14);

    // Copies forward to the same fonts.
    TwoFonts copy = helper;
    copy.setIcon(&label, 0xE614, 9);
    EXPECT_EQ(low.getFont().pixelSize(), 9);
}

}  // namespace
