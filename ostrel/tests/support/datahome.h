#ifndef DATAHOME_H
#define DATAHOME_H

// The folder below which the per-user data protection keeps its key, for
// test programs that make their own application object.

#include <QString>

namespace ostrel_test {

// Points the process-wide data protection at the key file below `dataHome`
// (made on first use) and forgets any key read before.
void useDataHome(const QString &dataHome);
// The folder the last useDataHome named.
QString currentDataHome();

}  // namespace ostrel_test

#endif  // DATAHOME_H
