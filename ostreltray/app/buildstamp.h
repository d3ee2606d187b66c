#ifndef BUILDSTAMP_H
#define BUILDSTAMP_H

// The build time as the log shows it.

#include <QString>

// From the compiler's date and time texts ("Dec  5 2025", "08:01:02") to
// "2025-12-05 08:01:02"; empty when they cannot be read.
QString buildTimeText(const char *compileDate, const char *compileTime);

#endif  // BUILDSTAMP_H
