#ifndef BUILDVERSION_H
#define BUILDVERSION_H

// The client's version as the build stamps it from the project's version:
// four numbers, "1.0.0.0" for the project version 1.0.0.

#include <QString>

QString buildVersion();

#endif  // BUILDVERSION_H
