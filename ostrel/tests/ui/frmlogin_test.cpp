// The login window and the change-password dialog drawn on a real X server
// (Xvfb) with the client's style sheet: both tabs and the dialog, saved as
// screenshots for people to look at.

#include <QApplication>
#include <QFile>
#include <QTabWidget>

#include "support/logintesting.h"
#include "testgui/xvfbchild.h"
#include "ui/frmlogin/frmlocallogin.h"
#include "ui/frmlogin/frmlogin.h"
#include "ui/frmlogin/frmplatformlogin.h"
#include "ui/frmlogin/frmpassword.h"

namespace {

using logintest::child;

// Ties the two halves together: the parent test puts this name into the child's environment, and
// the fixture checks for it.
const char kXvfbChild[] = "frmlogin_xvfb";

class LoginScreens : public logintest::LoginFixture
{
protected:
    void SetUp() override
    {
        // The fixture works only inside the child process started by the Xvfb test. Running the
        // disabled test by hand fails here, before any window is created.
        ASSERT_TRUE(helpertest::isChild(kXvfbChild));
        LoginFixture::SetUp();
        QFile css(QStringLiteral(":/ostrel.css"));
        ASSERT_TRUE(css.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(css.readAll()));
    }

    // The shot has the window's size, and the button is drawn apart from
    // the background beside it.
    void checkShot(QWidget *window, QWidget *button, const QString &name)
    {
        const QImage shot = helpertest::showAndGrab(window);
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(helpertest::screenshotPath(name)));
        // The grab is in device pixels: at a ratio of 2 a 360x430 window gives a 720x860 image.
        EXPECT_EQ(shot.size(), window->size() * shot.devicePixelRatio());
        const QPoint centre = button->mapTo(window, button->rect().center());
        // Four pixels left of the button's edge at half its height, so the background is sampled
        // there and not the button.
        const QPoint beside = button->mapTo(window, QPoint(-4, button->height() / 2));
        EXPECT_NE(shot.pixelColor(centre).rgb(), shot.pixelColor(beside).rgb()) << name.toStdString();
    }
};

// The DISABLED_ prefix keeps this out of normal runs. The parent names it in full, so renaming the
// test or its fixture means changing that string too.
TEST_F(LoginScreens, DISABLED_ShowAndShoot)
{
    QFile cache(appDir.path() + QStringLiteral("/config/qorv_country_domain.json"));
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write(R"({"body": {"total": 2, "ci": [
        {"country_num": 86, "country_code": "CN", "lange": {"cn_name": "中国", "en_name": "China", "cn_idx": "Z", "en_idx": "C"}},
        {"country_num": 1, "country_code": "US", "lange": {"cn_name": "美国", "en_name": "United States", "cn_idx": "M", "en_idx": "U"}}]}})");
    // Closing flushes the data, so the file is complete on disk before the window is built over
    // the same directory.
    cache.close();

    FrmLogin window(db.get(), appDir.path());
    checkShot(&window, child<QPushButton>(window.localLogin(), "btnLogin"), QStringLiteral("frmlogin_local.png"));
    // Only the current tab's page is drawn, so the switch must come before the second shot.
    window.tabs()->setCurrentIndex(1);
    checkShot(&window, child<QPushButton>(window.platformLogin(), "btnLogin"), QStringLiteral("frmlogin_platform.png"));
    window.hide();

    FrmPassword change(nullptr, db.get());
    checkShot(&change, child<QPushButton>(&change, "btnOK"), QStringLiteral("frmpassword.png"));
}

TEST(LoginScreensOnXvfb, Screenshots)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    }
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    const QStringList names{QStringLiteral("frmlogin_local.png"), QStringLiteral("frmlogin_platform.png"),
                            QStringLiteral("frmpassword.png")};
    // Shots from an earlier run are removed first, or the size checks below could pass on old
    // files.
    for (const QString &name : names) {
        QFile::remove(shots + QLatin1Char('/') + name);
    }
    const helpertest::ChildResult result = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1024x768x24"),
        helpertest::selfChildCommand(QStringLiteral("LoginScreens.DISABLED_ShowAndShoot")),
        helpertest::xvfbChildEnvironment(kXvfbChild, shots), 120000);
    ASSERT_TRUE(helpertest::passedOneTest(result)) << result.output.toStdString();
    // A missing or unreadable file loads as a null image of size 0x0, so these checks also fail
    // when a shot was not written.
    EXPECT_EQ(QImage(shots + QStringLiteral("/frmlogin_local.png")).size(), QSize(360, 430));
    EXPECT_EQ(QImage(shots + QStringLiteral("/frmlogin_platform.png")).size(), QSize(360, 430));
    EXPECT_EQ(QImage(shots + QStringLiteral("/frmpassword.png")).size(), QSize(400, 385));
}

}  // namespace
