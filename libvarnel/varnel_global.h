#ifndef VARNEL_GLOBAL_H
#define VARNEL_GLOBAL_H

// Export macro for the toolkit's shared library: the library itself is built
// with VARNEL_LIBRARY defined, its users import the same symbols.
#include <QtCore/qglobal.h>

#if defined(VARNEL_LIBRARY)
#define VARNEL_EXPORT Q_DECL_EXPORT
#else
#define VARNEL_EXPORT Q_DECL_IMPORT
#endif

#endif  // VARNEL_GLOBAL_H
