// The process-wide boxes, busy indicator and CPU sampler are destroyed while
// the application object still exists, and a process that made all of them
// ends cleanly (under the address and leak sanitizers when they are built in).

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <cstdio>

#include <gtest/gtest.h>

#include "helper/quihelper.h"
#include "loading.h"
#include "offscreen_application.h"
#include "other/cpuusage.h"
#include "quimessagebox.h"
#include "quisplash.h"
#include "quitipbox.h"
#include "quitipbox2.h"
#include "testgui/helpertest.h"
#include "testsupport/wait_qt.h"

namespace {

const char kExitChild[] = "shared_exit";

// Counts the paints of one widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

void reportDestruction(QObject *object, const char *name)
{
    QObject::connect(object, &QObject::destroyed, [name] {
        std::fprintf(stderr, "destroyed %s %s\n", name,
                     QCoreApplication::instance() ? "with application" : "after application");
        std::fflush(stderr);
    });
}

TEST(SharedInstancesChild, DISABLED_CreateEveryOneAndExit)
{
    ASSERT_TRUE(helpertest::isChild(kExitChild));
    QUIHelper::showMessageBoxInfo(QStringLiteral("Confirm"), QStringLiteral("Save Success"), 0, false);
    QUIHelper::showSplashInfo(QStringLiteral("notice"), 15, 0, 3, true, false);
    QUIHelper::showTipBox(QStringLiteral("PTZ Control"), QStringLiteral("Device Invalid"), false, true, 5);
    QUIHelper::showTipBox2(QStringLiteral("Firmware Upgrade"), QStringLiteral("done"), false, true, 5);
    // Left running, as by a client that quits during a device operation.
    QUIHelper::showLoadingMovie(100, QColor(0xf5, 0x25, 0x2c), 10, 1, 20, nullptr, false);
    ASSERT_TRUE(CpuUsage::Instance()->start(1000));

    reportDestruction(QUIMessageBox::Instance(), "message box");
    reportDestruction(QUISplash::Instance(), "splash");
    reportDestruction(QUITipBox::Instance(), "tip box");
    reportDestruction(QUITipBox2::Instance(), "fading tip box");
    reportDestruction(Loading::Instance(), "busy indicator");
    reportDestruction(CpuUsage::Instance(), "cpu sampler");

    // Until the busy indicator has turned a few times: the operations are
    // under way when the process ends.
    PaintCounter turns(Loading::Instance());
    ASSERT_TRUE(ostrel::testsupport::waitUntilPumping([&] { return turns.paints >= 3; }));
    // The application object goes when the test environment ends.
}

TEST(SharedInstances, GoWithTheApplicationObjectAndTheProcessEndsClean)
{
    QProcessEnvironment env = helpertest::childEnvironment(kExitChild);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!env.contains(QStringLiteral("LSAN_OPTIONS"))) {
        // The offscreen platform's own screen objects, as scripts/test.sh suppresses them.
        const QString supp = QStringLiteral(OSTREL_SOURCE_DIR) + QStringLiteral("/scripts/lsan.supp");
        env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + supp);
    }
    env.remove(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("fast_unwind_on_malloc=0:detect_leaks=1"));

    const helpertest::ChildResult child =
        helpertest::runChild(helpertest::selfExe(), QStringLiteral("SharedInstancesChild.DISABLED_CreateEveryOneAndExit"),
                             env, QString(), 60000);
    const std::string output = child.output.toStdString();
    ASSERT_TRUE(child.finished) << output;
    EXPECT_FALSE(child.crashed) << output;
    EXPECT_EQ(child.exitCode, 0) << output;
    EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << output;
    for (const char *name : {"message box", "splash", "tip box", "fading tip box", "busy indicator", "cpu sampler"}) {
        EXPECT_TRUE(child.output.contains(QByteArray("destroyed ") + name + " with application"))
            << name << "\n" << output;
    }
    EXPECT_FALSE(child.output.contains("after application")) << output;
    EXPECT_FALSE(child.output.contains("LeakSanitizer")) << output;
    EXPECT_FALSE(child.output.contains("AddressSanitizer")) << output;
}

TEST(SharedInstances, OneEachWithoutParent)
{
    QWidget *const shared[] = {QUIMessageBox::Instance(), QUISplash::Instance(), QUITipBox::Instance(),
                               QUITipBox2::Instance(), Loading::Instance()};
    EXPECT_EQ(shared[0], QUIMessageBox::Instance());
    EXPECT_EQ(shared[1], QUISplash::Instance());
    EXPECT_EQ(shared[2], QUITipBox::Instance());
    EXPECT_EQ(shared[3], QUITipBox2::Instance());
    EXPECT_EQ(shared[4], Loading::Instance());
    for (QWidget *widget : shared) {
        EXPECT_EQ(widget->parent(), nullptr) << widget->metaObject()->className();
    }
    EXPECT_EQ(CpuUsage::Instance()->parent(), nullptr);
}

}  // namespace
