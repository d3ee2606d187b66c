#ifndef XVFBCHILD_H
#define XVFBCHILD_H

// Child runs of a test program on a real X server (Xvfb): the parent test
// starts xvfb-run with a disabled test of its own program, which shows its
// widgets there and may leave screenshots for people to look at.

#include <QImage>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "testgui/helpertest.h"

class QWidget;

namespace helpertest {

// xvfb-run, or empty when it or Xvfb is not installed.
QString findXvfbRun();

// "screenshots" beside the test program, created; empty when it cannot be.
QString screenshotDir();

// In a child: shows the window, lets the server draw it and grabs it from
// the screen; a null picture (and a failure) when it was never exposed.
QImage showAndGrab(QWidget *window);

// In a child: the whole X screen as it is now (a grab of the root window),
// whatever program draws on it; a null picture when there is no screen.
QImage grabRootWindow();

// Where a child saves the screenshot `name` (the folder the parent passed).
QString screenshotPath(const QString &name);

// The environment of the child `child`: this process's, with the X platform,
// no display of our own and no leak report (the X client libraries keep
// allocations until exit); the screenshot folder when one is given.
QProcessEnvironment xvfbChildEnvironment(const char *child, const QString &screenshotDir = QString());

// This program running only its disabled test suite.test.
QStringList selfChildCommand(const QString &suiteAndTest);

// Runs `command` under xvfb-run, which picks a free display, with the server
// options `serverOptions` (such as "-screen 0 1024x768x24").
ChildResult runUnderXvfb(const QString &xvfbRun, const QString &serverOptions, const QStringList &command,
                         const QProcessEnvironment &env, int timeoutMs = 60000);

// The child ended in time, with exit code 0, having run and passed one test.
::testing::AssertionResult passedOneTest(const ChildResult &child);
// The same for a child that runs `count` tests.
::testing::AssertionResult passedTests(const ChildResult &child, int count);
// This program's disabled test suite.test, run as the child `child` under
// xvfb-run on an 800 x 600 screen, passed.
::testing::AssertionResult selfChildPassesUnderXvfb(const QString &xvfbRun, const QString &suiteAndTest,
                                                    const char *child, int timeoutMs = 120000);

}  // namespace helpertest

#endif  // XVFBCHILD_H
