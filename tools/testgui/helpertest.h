#ifndef HELPERTEST_H
#define HELPERTEST_H

// Support for the tests of GUI libraries: one application object per test
// program and child runs of the test program itself (a disabled test selected
// by name), for behaviour that depends on the program's own file name or
// folder, that ends the process or that needs a real X server.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

namespace helpertest {

// Creates the QApplication on first use (the platform comes from the
// environment, offscreen under the test script).
void ensureApp();

// Writes the file whole, making its folder first; true when all was written.
bool writeFile(const QString &path, const QByteArray &content);
// The whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Canonical path of the running test program.
QString selfExe();

// Copies the running test program to dir/name (executable) and returns the path.
QString copySelf(const QString &dir, const QString &name);

struct ChildResult {
    bool finished = false;  // false: did not end within the time-out (killed)
    int exitCode = -1;
    bool crashed = false;
    QByteArray output;      // standard output and error merged
};

// Arguments that make a test program run only the disabled test suite.test.
QStringList childArgs(const QString &suiteAndTest);

// Runs program with args and waits up to timeoutMs.
ChildResult runProcess(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                       const QString &workDir = QString(), int timeoutMs = 30000);

// Runs program with childArgs(test) and waits up to timeoutMs.
ChildResult runChild(const QString &program, const QString &test, const QProcessEnvironment &env,
                     const QString &workDir = QString(), int timeoutMs = 30000);

// Starts the child without waiting; the caller owns and ends the process.
QProcess *startChild(const QString &program, const QString &test, const QProcessEnvironment &env);

// This process's environment with OSTREL_TEST_CHILD = child.
QProcessEnvironment childEnvironment(const char *child);

// True when this process runs as the child named by OSTREL_TEST_CHILD.
bool isChild(const char *name);

}  // namespace helpertest

#endif  // HELPERTEST_H
