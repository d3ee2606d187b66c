#ifndef COMMONNAV_H
#define COMMONNAV_H

// Looks of the tool buttons of a navigation bar: the main bar or a
// sub-navigation bar, each either on top (text under the icon) or at the left
// (text beside the icon).
#include <QIcon>
#include <QString>

#include "varnel_global.h"

class QAbstractButton;
class QLayout;
class QToolButton;
class QWidget;

class VARNEL_EXPORT CommonNav
{
public:
    // Where the bars stand; both on top unless the client says otherwise.
    static bool NavMainLeft;
    static bool NavSubLeft;

    // Object name, text, checkable; size policy, tool button style and the
    // minimum extent by bar and place.
    static void initNavBtn(QToolButton *btn, const QString &name, const QString &text, bool sub);
    // The SVG icon at 35 pixels for a bar on top, 20 at the left, grown by offset.
    static void initNavBtnIcon(QAbstractButton *btn, const QString &icon, bool sub, int offset);
    // Margins of the main bar's layout; a sub-navigation layout keeps its own.
    static void initNavLayout(QWidget *widget, QLayout *layout, bool sub);
    // Icon and icon size; a font pixel size of 1 or more also gives the button
    // a default font of that pixel size.
    static void setIconBtn(QAbstractButton *btn, const QIcon &icon, int width, int height, int fontPixelSize);
};

#endif  // COMMONNAV_H
