#pragma once
// The settings of a video widget's banner strip: layout, colours, and the
// parallel lists that describe its buttons (entry i of icons, names and tips
// is button i). Button names also carry the button's toggle state.
#include <QColor>
#include <QMargins>
#include <QMetaType>
#include <QString>
#include <QStringList>

struct BannerPara {
    QMargins margins{5, 0, 3, 0};      // contents margins of the button layout
    int spacing = 2;                   // spacing of the button layout
    int bgAlpha = 100;                 // 0..255, alpha of bgColor
    QColor bgColor{"#333333"};
    QColor textColor{"#FFFFFF"};       // label and buttons
    QColor pressColor{"#5EC7D9"};      // a pressed button's text
    int position = 0;                  // 0 top, 1 bottom, 2 left, 3 right (2, 3: a column)
    QStringList icons;                 // resource path of each button's SVG icon
    QStringList names;                 // object name of each button
    QStringList tips;                  // tool tip of each button
    QString text;                      // label text shown on hover
};

Q_DECLARE_METATYPE(BannerPara)
