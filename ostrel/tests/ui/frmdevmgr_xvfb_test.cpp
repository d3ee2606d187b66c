// The device manager page on a real X server (Xvfb): both panels filled and
// the network overlay over them, left as a screenshot beside the program.

#include <QApplication>
#include <QFile>

#include "frmdevmgr_testing.h"
#include "support/clientstyle.h"
#include "testgui/xvfbchild.h"
#include "ui/frmdevmgr/frmnetconf.h"

namespace {

const char kXvfbChild[] = "frmdevmgr_xvfb";

class DevMgrXvfbChild : public devmgrtest::PageFixture
{
};

TEST_F(DevMgrXvfbChild, DISABLED_ShowBothPanelsAndAnOverlay)
{
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    ASSERT_TRUE(loadClientStyle());
    for (int i = 1; i <= 3; ++i) {
        found(QStringLiteral("FOUND-%1").arg(i), QStringLiteral("192.168.1.%1").arg(10 + i));
        added(QStringLiteral("ADDED-%1").arg(i));
    }
    click("btnOnlineDevice");
    const QImage bare = helpertest::showAndGrab(page.get());
    ASSERT_FALSE(bare.isNull());

    auto *overlay = page->findChild<FrmNetConf *>();
    emit searchTable()->sig_btnNetConfigClicked(QStringLiteral("FOUND-2"));
    ASSERT_TRUE(overlay->isVisible());
    const QImage shot = helpertest::showAndGrab(page.get());
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(helpertest::screenshotPath(QStringLiteral("frmdevmgr_netconf.png"))));
    EXPECT_EQ(shot.size(), page->size() * shot.devicePixelRatio());

    // The overlay's panel is drawn over the tables.
    QWidget *work = overlay->findChild<QWidget *>(QStringLiteral("widgetWork"));
    ASSERT_NE(work, nullptr);
    const qreal ratio = shot.devicePixelRatio();
    const QRect panel(work->mapTo(page.get(), QPoint(0, 0)) * ratio, work->size() * ratio);
    EXPECT_NE(shot.copy(panel), bare.copy(panel));
}

TEST(DevMgrOnXvfb, Screenshot)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    }
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    const QString name = shots + QStringLiteral("/frmdevmgr_netconf.png");
    QFile::remove(name);
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1280x800x24"),
        helpertest::selfChildCommand(QStringLiteral("DevMgrXvfbChild.DISABLED_ShowBothPanelsAndAnOverlay")),
        helpertest::xvfbChildEnvironment(kXvfbChild, shots), 120000);
    ASSERT_TRUE(helpertest::passedOneTest(child)) << child.output.toStdString();
    EXPECT_FALSE(QImage(name).isNull());
}

}  // namespace
