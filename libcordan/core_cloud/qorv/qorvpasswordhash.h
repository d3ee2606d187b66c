#pragma once
// The form in which the cloud account service takes and keeps a password:
// the MD5 hex of the MD5 hex of its UTF-8 bytes. The login request sends it,
// and the client checks a typed password against the kept one with it.
#include <QString>

#include "core_base/cordan_global.h"

CORDAN_EXPORT QString qorvPasswordHash(const QString& password);
