/*
 * Runs tests of this program on a virtual X server and judges them by exit code and output. In the
 * parent, selfChildPassesUnderXvfb joins the command, the environment, the run and the check. In
 * the child, showAndGrab and grabRootWindow take pictures, and screenshotPath says where to store
 * them.
 */
#include "testgui/xvfbchild.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

namespace helpertest {

QString findXvfbRun()
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    // xvfb-run is only a launcher for Xvfb, so both must be found.
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        return QString();
    }
    return xvfbRun;
}

QString screenshotDir()
{
    const QString dir = QFileInfo(selfExe()).absolutePath() + QStringLiteral("/screenshots");
    return QDir().mkpath(dir) ? dir : QString();
}

QImage showAndGrab(QWidget *window)
{
    window->show();
    const bool exposed = QTest::qWaitForWindowExposed(window);
    // EXPECT_TRUE records the failure but does not return, hence the separate exit with a null
    // image.
    EXPECT_TRUE(exposed) << "the window was never exposed";
    if (!exposed) {
        return QImage();
    }
    // Exposure can come before the content is fully drawn; this wait keeps processing events
    // meanwhile.
    QTest::qWait(200);
    return window->screen()->grabWindow(window->winId()).toImage();
}

QImage grabRootWindow()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Window id 0 means the whole screen, with every window on it.
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

QString screenshotPath(const QString &name)
{
    // Relies on the variable that xvfbChildEnvironment sets only for a non-empty folder.
    return qEnvironmentVariable("OSTREL_SCREENSHOT_DIR") + QLatin1Char('/') + name;
}

QProcessEnvironment xvfbChildEnvironment(const char *child, const QString &screenshotDir)
{
    QProcessEnvironment env = childEnvironment(child);
    if (!screenshotDir.isEmpty()) {
        env.insert(QStringLiteral("OSTREL_SCREENSHOT_DIR"), screenshotDir);
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A leak report would turn the exit code non-zero and fail passedTests. This replaces any
    // inherited ASAN_OPTIONS completely.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    // The display must come from xvfb-run, not from the parent's session.
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

QStringList selfChildCommand(const QString &suiteAndTest)
{
    return QStringList{selfExe()} + childArgs(suiteAndTest);
}

ChildResult runUnderXvfb(const QString &xvfbRun, const QString &serverOptions, const QStringList &command,
                         const QProcessEnvironment &env, int timeoutMs)
{
    // -a picks a free server number, so parallel runs do not collide; -s takes all server options
    // as one argument.
    const QStringList args = QStringList{QStringLiteral("-a"), QStringLiteral("-s"), serverOptions} + command;
    return runProcess(xvfbRun, args, env, QString(), timeoutMs);
}

::testing::AssertionResult passedOneTest(const ChildResult &child)
{
    return passedTests(child, 1);
}

::testing::AssertionResult passedTests(const ChildResult &child, int count)
{
    if (!child.finished) {
        return ::testing::AssertionFailure() << "the child did not end in time\n" << child.output.constData();
    }
    if (child.exitCode != 0) {
        return ::testing::AssertionFailure() << "the child ended with " << child.exitCode << "\n"
                                             << child.output.constData();
    }
    // Exit code 0 is not enough, as a filter that matches nothing also ends with 0. For count 1
    // the text ends in "1 test.", which a summary of "11 tests." does not contain.
    const QByteArray passed = "[  PASSED  ] " + QByteArray::number(count) + (count == 1 ? " test." : " tests.");
    if (!child.output.contains(passed)) {
        return ::testing::AssertionFailure() << "the child did not pass " << count << " test(s)\n"
                                             << child.output.constData();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult selfChildPassesUnderXvfb(const QString &xvfbRun, const QString &suiteAndTest,
                                                    const char *child, int timeoutMs)
{
    return passedOneTest(runUnderXvfb(xvfbRun, QStringLiteral("-screen 0 800x600x24"), selfChildCommand(suiteAndTest),
                                      xvfbChildEnvironment(child), timeoutMs));
}

}  // namespace helpertest
