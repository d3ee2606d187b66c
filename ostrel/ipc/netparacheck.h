#ifndef NETPARACHECK_H
#define NETPARACHECK_H

// Whether network settings can work on a camera before they are sent: with
// DHCP off, a fixed address or mask of 0.0.0.0 or 255.255.255.255, or a mask
// with holes, leaves the camera unreachable.

#include <QString>

struct WyvNetPara;

namespace netparacheck {

// Empty when the settings can be sent, else what is wrong with them.
QString whyUnusable(const WyvNetPara &para);

}  // namespace netparacheck

#endif  // NETPARACHECK_H
