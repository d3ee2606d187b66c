#pragma once
// Stream addresses carry the camera's account; every log line that names an
// address goes through maskUrl so that neither the user nor the password
// reaches a log file.
#include <QString>

#include "meltra_global.h"

// The address with its user information (everything between "scheme://", or
// the start when there is no scheme, and the last "@") replaced by "***:***"
// ("***" when it held no ":"). A text without "@" comes back unchanged.
MELTRA_EXPORT QString maskUrl(const QString& url);
