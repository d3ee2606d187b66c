#ifndef QUICONFIG_H
#define QUICONFIG_H

// Process-wide style values that the toolkit's boxes and form helpers read each
// time they build a window. Plain variables: the application may change them
// at any time from the GUI thread.

#include <QString>

#include "varnel_global.h"

class VARNEL_EXPORT QUIConfig
{
public:
    static int IconSize;      // close-button icon size of the tip windows
    static int IconWidth;     // title icons are drawn at IconWidth + 2 by IconHeight + 2
    static int IconHeight;
    static int FontSize;      // base font size of the splash and tip windows
    static QString FontName;  // for applications; the toolkit does not read it
    static QString HighColor; // for applications; the toolkit does not read it

    // No instance data; assignment exists and does nothing.
    QUIConfig &operator=(const QUIConfig &other);
    QUIConfig &operator=(QUIConfig &&other);
};

#endif  // QUICONFIG_H
