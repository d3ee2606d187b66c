#ifndef FORMFIT_H
#define FORMFIT_H

// The normal-or-maximised decision of QUIHelper::showForm and showFormNormal,
// kept apart so it can be checked without a screen.

#include <QSize>

#include "varnel_global.h"

namespace varnel {

// True when a form of formSize shows normally in the available area: the area
// must be at least 20 pixels wider and 50 pixels higher than the form.
VARNEL_EXPORT bool formFitsNormally(const QSize &available, const QSize &formSize);

}  // namespace varnel

#endif  // FORMFIT_H
