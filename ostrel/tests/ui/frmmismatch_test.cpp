// The too-old-client notice: its form, and the "Check for Updates" link that
// asks the update library (the answer comes as a user's notice) and closes
// the notice; a screenshot on Xvfb.
#include <QSignalSpy>
#include <QTest>

#include "testgui/xvfbchild.h"
#include "ui/frmvideosystem/frmmismatch.h"
#include "updateprompt_testing.h"

namespace {

const char kXvfbChild[] = "frmmismatch_xvfb";

class FrmMismatchRun : public prompttest::PromptFixture
{
};

TEST_F(FrmMismatchRun, FormParts)
{
    FrmMismatch notice;
    EXPECT_EQ(notice.size(), QSize(624, 175));
    auto *tips = notice.findChild<QLabel *>(QStringLiteral("labelTips"));
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->minimumHeight(), 20);
    EXPECT_EQ(tips->text(), QStringLiteral("It is detected that your tool has compatibility issues with some devices, "
                                           "please check for updates."));
    auto *link = notice.findChild<QLabel *>(QStringLiteral("labelCheckUpgrade"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QStringLiteral("Check for Updates"));
    EXPECT_EQ(link->property("class").toString(), QStringLiteral("clickable "));
}

TEST_F(FrmMismatchRun, LeftPressOnTheLinkQueriesAndCloses)
{
    FrmMismatch notice;
    QSignalSpy accepted(&notice, &QDialog::accepted);
    notice.show();
    auto *link = notice.findChild<QLabel *>(QStringLiteral("labelCheckUpgrade"));
    // Other buttons and the other label do nothing.
    QTest::mousePress(link, Qt::RightButton);
    QTest::mousePress(notice.findChild<QLabel *>(QStringLiteral("labelTips")), Qt::LeftButton);
    EXPECT_TRUE(notice.isVisible());
    EXPECT_EQ(accepted.count(), 0);

    QTest::mousePress(link, Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(notice.isVisible());
    EXPECT_EQ(notice.result(), int(QDialog::Accepted));
    ASSERT_TRUE(recorder->waitNotices(1));
    const auto notices = recorder->noticesNow();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].active);
    EXPECT_EQ(notices[0].version, QStringLiteral("V1.2.3.5"));
    EXPECT_EQ(fake->requests("manifest.json").size(), 1u);
}

TEST(FrmMismatchXvfbChild, DISABLED_ShowAndShoot)
{
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    helpertest::ensureApp();
    FrmMismatch notice;
    const QImage shot = helpertest::showAndGrab(&notice);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(helpertest::screenshotPath(QStringLiteral("frmmismatch_notice.png"))));
    // The link sits below the text, both inside the form.
    auto *tips = notice.findChild<QLabel *>(QStringLiteral("labelTips"));
    auto *link = notice.findChild<QLabel *>(QStringLiteral("labelCheckUpgrade"));
    EXPECT_GT(link->y(), tips->y() + tips->height() - 1);
    EXPECT_TRUE(notice.rect().contains(tips->geometry()));
    EXPECT_TRUE(notice.rect().contains(link->geometry()));
    // Text is drawn: the text's row is not one colour.
    const QRect row = tips->geometry().intersected(notice.rect());
    const QRgb background = shot.pixel(row.left(), row.top());
    int differing = 0;
    for (int x = row.left(); x <= row.right(); ++x) {
        differing += shot.pixel(x, row.center().y()) != background ? 1 : 0;
    }
    EXPECT_GT(differing, 20);
}

TEST(FrmMismatchOnXvfb, Screenshot)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    }
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    const QString name = shots + QStringLiteral("/frmmismatch_notice.png");
    QFile::remove(name);
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1024x768x24"),
        helpertest::selfChildCommand(QStringLiteral("FrmMismatchXvfbChild.DISABLED_ShowAndShoot")),
        helpertest::xvfbChildEnvironment(kXvfbChild, shots), 120000);
    ASSERT_TRUE(helpertest::passedOneTest(child)) << child.output.toStdString();
    // At least the form's width (a wider font may widen it).
    EXPECT_GE(QImage(name).size().width(), 624);
}

}  // namespace
