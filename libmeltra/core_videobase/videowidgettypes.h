#pragma once
// Value records of the video widgets: how the picture fills the widget, the
// display settings, on-screen texts and overlay shapes.
#include <QColor>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QString>

#include "bannerpara.h"
#include "core_videobase/videotypes.h"

// How the picture fills the widget.
enum ScaleMode {
    SCALE_AUTO = 0,    // own size, shrunk keeping the aspect ratio when larger than the space
    SCALE_ASPECT = 1,  // scaled to the space keeping the aspect ratio
    SCALE_FILL = 2,    // stretched to the space
};

// Display settings of a video widget.
struct WidgetPara {
    int borderWidth = 0;                   // border pen width, also the margin around the picture
    QColor borderColor{Qt::transparent};   // transparent: the palette's shadow colour
    QColor focusColor{"#22A3A9"};          // border colour with focus
    QColor bgColor{Qt::transparent};       // fill of the border rectangle unless transparent
    QColor textColor{Qt::transparent};     // background text; transparent: the palette's window text
    QColor paletteColor{Qt::transparent};  // window background while playing
    int bgTextSize = 15;                   // pixel size of the background text
    QString bgText = QStringLiteral("视频");  // shown while no picture is known
    QImage bgImage;                        // shown instead of bgText when set
    bool spareFlag = true;                 // carried only
    bool copyImage = false;                // deep-copy received images
    bool muted = false;                    // applied to the audio thread at each play start
    QString videoFlag;                     // a tag (the client keeps the widget's name here)
    ScaleMode scaleMode = SCALE_AUTO;
    VideoMode videoMode = VIDEO_NONE;
    bool bannerVisible = false;            // the banner may appear on hover
    int bannerSize = 25;                   // banner height (top, bottom) or width (left, right)
    int bannerPosition = 0;                // 0 top, 1 bottom, 2 left, 3 right
    BannerPara bannerPara;
};

// One on-screen item, kept by name.
struct OsdInfo {
    QString name = QStringLiteral("osd");
    bool visible = true;
    int fontSize = 12;                         // pixel size
    QString text = QStringLiteral("视频标签");  // format 0
    QColor color{"#FF0000"};
    QImage image;                              // format 4
    QPoint point{0, 0};                        // position 255
    // 0 the text, 1 date "yyyy-MM-dd", 2 time "HH:mm:ss",
    // 3 "yyyy-MM-dd HH:mm:ss", 4 the image.
    int format = 0;
    // 0 top left, 1 bottom left, 2 top right, 3 bottom right, 4 centre,
    // 255 at point; any other value: the anchor of the item before.
    int position = 0;
};

// Shapes burnt into painted frames, kept by name.
struct GraphInfo {
    QString name = QStringLiteral("graph");
    int borderWidth = 2;
    QColor borderColor{"#FF0000"};
    QColor bgColor{255, 0, 0, 100};  // carried only
    QRect rect;                      // a rectangle outline when not empty
    QPainterPath path;               // drawn when not empty
    QList<QPoint> points;            // a closed polygon with two or more points
};

Q_DECLARE_METATYPE(ScaleMode)
Q_DECLARE_METATYPE(WidgetPara)
Q_DECLARE_METATYPE(OsdInfo)
Q_DECLARE_METATYPE(GraphInfo)
