#ifndef STOREDSECRET_H
#define STOREDSECRET_H

// Secrets in database columns, through the per-user data protection: what a
// column holds and what callers see.

#include <QString>

namespace storedsecret {

// The stored form: the empty text stays empty, anything else is protected.
// False with an error text (naming no secret) when it cannot be protected.
bool protect(const QString &clear, QString &stored, QString &error);

// The clear value. An unprotected (older) text is taken as it stands; a
// protected one is opened. False, with the value empty and an error text,
// for a protected text that does not open.
bool reveal(const QString &stored, QString &clear, QString &error);

// True when the text carries the protection marker.
bool isProtected(const QString &stored);

}  // namespace storedsecret

#endif  // STOREDSECRET_H
