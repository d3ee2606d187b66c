#ifndef VIDEODRIVER_H
#define VIDEODRIVER_H

// Display driver lookup in a sysfs tree, kept apart from QUIHelper so that
// tests can hand it a tree of their own.

#include <QString>

#include "varnel_global.h"

namespace varnel {

// Looks at <sysfsRoot>/class/drm/card<N>/device/driver for every card, in
// card order; the last card with a driver decides. name becomes the driver
// and, for PCI cards, the vendor and device id ("i915 (8086:5916)"). Returns
// false when that driver is a basic firmware display driver (simpledrm, vesa,
// efifb); true otherwise, also when no card has a driver (name untouched).
VARNEL_EXPORT bool findVideoDriverIn(const QString &sysfsRoot, QString &name);

}  // namespace varnel

#endif  // VIDEODRIVER_H
