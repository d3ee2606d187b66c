#ifndef PRESK_GLOBAL_H
#define PRESK_GLOBAL_H

// Export macro of the self-update library: built with PRESK_LIBRARY defined,
// its users import the same symbols.
#include <QtCore/qglobal.h>

#if defined(PRESK_LIBRARY)
#define PRESK_EXPORT Q_DECL_EXPORT
#else
#define PRESK_EXPORT Q_DECL_IMPORT
#endif

#endif  // PRESK_GLOBAL_H
