/*
 * Runs the test program again as a child process and gathers how it ended. The parent marks the
 * child's environment through childEnvironment and picks one test through childArgs; runChild then
 * waits for the end, while startChild returns at once. Inside the child, isChild reads the mark
 * back.
 */
#include "testgui/helpertest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace helpertest {

void ensureApp()
{
    if (QCoreApplication::instance()) {
        return;
    }
    // QApplication keeps a reference to argc and uses argv later, so both must outlive this
    // function.
    static int argc = 1;
    static char name[] = "helpertest";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the program ends
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString selfExe()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString copySelf(const QString &dir, const QString &name)
{
    const QString target = dir + QLatin1Char('/') + name;
    // QFile::copy refuses to overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(target);
    if (!QFile::copy(selfExe(), target)) {
        return QString();
    }
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return target;
}

QStringList childArgs(const QString &suiteAndTest)
{
    // The filter alone would select a disabled test without running it. The name must include its
    // DISABLED_ prefix.
    return {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + suiteAndTest};
}

QProcess *startChild(const QString &program, const QString &test, const QProcessEnvironment &env)
{
    auto *process = new QProcess;
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, childArgs(test));
    return process;
}

ChildResult runProcess(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                       const QString &workDir, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty()) {
        process.setWorkingDirectory(workDir);
    }
    process.start(program, args);

    ChildResult result;
    // A program that cannot start returns the defaults: finished false, exit code -1, no output.
    // This wait comes on top of timeoutMs.
    if (!process.waitForStarted(10000)) {
        return result;
    }
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        // Waiting again after the kill lets the exit status and the last output arrive. A killed
        // child normally reads as crashed too, so look at finished first.
        process.waitForFinished(5000);
    }
    result.exitCode = process.exitCode();
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.output = process.readAll();
    return result;
}

ChildResult runChild(const QString &program, const QString &test, const QProcessEnvironment &env,
                     const QString &workDir, int timeoutMs)
{
    return runProcess(program, childArgs(test), env, workDir, timeoutMs);
}

QProcessEnvironment childEnvironment(const char *child)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OSTREL_TEST_CHILD"), QString::fromLatin1(child));
    return env;
}

bool isChild(const char *name)
{
    // Without the variable the value is empty, so an ordinary run matches no non-empty name.
    return qgetenv("OSTREL_TEST_CHILD") == name;
}

}  // namespace helpertest
