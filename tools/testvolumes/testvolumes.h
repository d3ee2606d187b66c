#ifndef TESTVOLUMES_H
#define TESTVOLUMES_H

// Child runs of a test program inside testvolumes.sh: a disabled case of the
// program runs again in a private mount namespace with tmpfs volumes of the
// sizes asked for, mounted below a fresh temporary folder.

#include <QString>
#include <QStringList>

#include "testgui/helpertest.h"

namespace testvolumes {

// Runs the disabled case suiteAndTest of this program with volumes given as
// "NAME=SIZE" (a tmpfs size such as 3072M); exit code 77 means the volumes
// cannot be made here.
helpertest::ChildResult runCase(const QStringList &volumes, const QString &suiteAndTest, int timeoutMs = 240000);

// The same from a test body: the child must pass; the test is skipped, with
// the launcher's reason, when the volumes cannot be made here.
void expectCasePasses(const QStringList &volumes, const QString &suiteAndTest, int timeoutMs = 240000);

// Inside such a run: true, and the folder the volumes are mounted below.
bool inside();
QString base();
QString volume(const QString &name);

}  // namespace testvolumes

#endif  // TESTVOLUMES_H
