// The progress window of a client update: its form, the bar, the
// installation at most once per window and the end of the client after it,
// the failure notice, the close question, and a screenshot on Xvfb.
#include <QFileInfo>
#include <QProgressBar>
#include <QSignalSpy>

#include "app/appevent.h"
#include "support/capturedlog.h"
#include "testgui/xvfbchild.h"
#include "ui/frmvideosystem/frmupgrade.h"
#include "updateprompt_testing.h"

namespace {

using fake_update::Delivery;
using fake_update::Script;
using fake_update::Signature;
using otatest::waitUntil;
using prompttest::BoxAnswerer;

const char kXvfbChild[] = "frmupgrade_xvfb";

int markerLines(const std::string &path)
{
    return otatest::readAll(path).count('\n');
}

TEST(FrmUpgradeForm, PartsAndProperties)
{
    helpertest::ensureApp();
    FrmUpgrade form;
    EXPECT_EQ(form.size(), QSize(500, 150));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ostrel"));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    auto *title = form.findChild<QWidget *>(QStringLiteral("QUIWidgetTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("form").toString(), QStringLiteral("titleBar"));
    EXPECT_TRUE(form.findChild<QLabel *>(QStringLiteral("QUILabIco"))->isHidden());
    auto *label = form.findChild<QLabel *>(QStringLiteral("QUILabTitle"));
    EXPECT_EQ(label->text(), QStringLiteral("Download"));
    EXPECT_EQ(label->property("form").toString(), QStringLiteral("titleBar"));
    auto *close = form.findChild<QPushButton *>(QStringLiteral("btnMenuClose"));
    EXPECT_EQ(close->size(), QSize(30, 30));
    EXPECT_TRUE(close->isFlat());
    EXPECT_EQ(close->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(close->property("class").toString(), QStringLiteral("close"));
    EXPECT_EQ(form.findChild<QWidget *>(QStringLiteral("QUIWidgetMain"))->property("form").toString(),
              QStringLiteral("context"));
    EXPECT_EQ(form.progress()->value(), 0);
    EXPECT_EQ(form.progress()->property("form").toString(), QStringLiteral("context"));
}

class FrmUpgradeRun : public prompttest::PromptFixture
{
protected:
    void verifiedManifest(const Script &script)
    {
        fake->setScript(script);
        queryOnce();
    }
};

TEST_F(FrmUpgradeRun, BarAndOneInstallationPerWindow)
{
    FrmUpgrade form;
    form.downloadProgress(200, 50);
    EXPECT_EQ(form.progress()->value(), 25);
    form.downloadProgress(200, 199.9);
    EXPECT_EQ(form.progress()->value(), 99);
    // No total: nothing shown and nothing installed.
    form.downloadProgress(0, 0);
    EXPECT_EQ(form.progress()->value(), 99);
    const QString noPackage = QStringLiteral("install without a downloaded package");
    const int before = capturedLog()->count(noPackage);
    // Nothing was downloaded: the installation fails and the window keeps its value.
    form.downloadProgress(200, 200);
    form.downloadProgress(200, 200);
    EXPECT_EQ(form.progress()->value(), 100);
    EXPECT_EQ(capturedLog()->count(noPackage), before + 1);
}

TEST_F(FrmUpgradeRun, DownloadInstallsAndTheClientEnds)
{
    verifiedManifest(Script{});
    QSignalSpy exits(AppEvent::Instance(), &AppEvent::sig_exitProgram);
    FrmUpgrade form;
    form.show();
    ASSERT_TRUE(waitUntil([&] { return !form.isVisible(); }));
    EXPECT_EQ(exits.count(), 1);
    EXPECT_EQ(form.progress()->value(), 100);
    ASSERT_TRUE(waitUntil([&] { return markerLines(env.marker()) == 1; }));
    // A second equal report changes nothing.
    form.downloadProgress(4096, 4096);
    EXPECT_EQ(exits.count(), 1);
    flush();
    EXPECT_EQ(markerLines(env.marker()), 1);
}

TEST_F(FrmUpgradeRun, WithoutInstallerTheWindowStays)
{
    configure(fake->baseUrl(), true, "");
    verifiedManifest(Script{});
    QSignalSpy exits(AppEvent::Instance(), &AppEvent::sig_exitProgram);
    FrmUpgrade form;
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.progress()->value() == 100; }));
    flush();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(exits.count(), 0);
    form.close();
}

TEST_F(FrmUpgradeRun, FailuresShowDownloadFailedAndClose)
{
    struct Row {
        const char *name;
        std::function<void(Script &)> change;
    };
    const Row rows[] = {
        {"bad signature", [](Script &s) { s.signature = Signature::Bad; }},
        {"other key", [](Script &s) { s.signature = Signature::OtherKey; }},
        {"another arch", [](Script &s) { s.arch = "arm64"; }},
        {"http url", [](Script &s) { s.url = "http://127.0.0.1/packages/ostrel.pkg"; }},
        {"wrong hash", [](Script &s) { s.sha256 = std::string(64, 'e'); }},
        {"truncated", [](Script &s) { s.delivery = Delivery::Truncated; }},
        {"oversized", [](Script &s) { s.delivery = Delivery::Oversized; }},
        {"off-host redirect", [](Script &s) { s.delivery = Delivery::OffHostRedirect; }},
        {"404", [](Script &s) { s.delivery = Delivery::NotFound; }},
        {"500", [](Script &s) { s.delivery = Delivery::ServerError; }},
    };
    BoxAnswerer answerer([](const prompttest::Box &) { return int(QMessageBox::Yes); });
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Script script;
        row.change(script);
        verifiedManifest(script);
        answerer.boxes.clear();
        FrmUpgrade form;
        form.show();
        ASSERT_TRUE(waitUntil([&] { return !form.isVisible(); }));
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0].title, QStringLiteral("Alert"));
        EXPECT_EQ(answerer.boxes[0].text, QStringLiteral("Download failed!"));
        EXPECT_TRUE(filesLeft().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(env.marker())));
}

TEST_F(FrmUpgradeRun, ClosingAsksFirstAndStopsTheDownload)
{
    verifiedThrottledPackage();
    int replies = 0;
    BoxAnswerer answerer([&](const prompttest::Box &) { return ++replies == 1 ? int(QMessageBox::No) : int(QMessageBox::Yes); });
    FrmUpgrade form;
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.progress()->value() > 0; }));
    auto *close = form.findChild<QPushButton *>(QStringLiteral("btnMenuClose"));
    close->click();
    EXPECT_TRUE(form.isVisible());
    close->click();
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(answerer.boxes.size(), 2u);
    EXPECT_EQ(answerer.boxes[1].title, QStringLiteral("Confirm"));
    EXPECT_EQ(answerer.boxes[1].text, QStringLiteral("Are you sure you want to abort the upgrade ?"));
    // Reports sent before the stop may still arrive; none is sent after it.
    const size_t reported = recorder->progressNow().size();
    flush();  // the stopped transfer has ended
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder->progressNow().size(), reported);
    EXPECT_LT(recorder->progressNow().back().second, 64.0 * 1024);
    EXPECT_LT(form.progress()->value(), 100);
    EXPECT_TRUE(filesLeft().isEmpty());
    EXPECT_EQ(recorder->abortsNow(), 0);
}

TEST(FrmUpgradeXvfbChild, DISABLED_ShowAndShoot)
{
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    helpertest::ensureApp();
    FrmUpgrade form;
    // The picture only: no updater behind it.
    QObject::disconnect(ToolOTA::Instance(), nullptr, &form, nullptr);
    form.downloadProgress(200, 50);
    const QImage shot = helpertest::showAndGrab(&form);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(helpertest::screenshotPath(QStringLiteral("frmupgrade_progress.png"))));
    const QRect bar(form.progress()->mapTo(&form, QPoint(0, 0)), form.progress()->size());
    const int y = bar.center().y();
    // A quarter of the bar is filled: its left end differs from its right end.
    EXPECT_NE(shot.pixelColor(bar.left() + bar.width() / 10, y).rgb(),
              shot.pixelColor(bar.left() + bar.width() * 7 / 10, y).rgb());
    EXPECT_EQ(shot.size(), form.size() * shot.devicePixelRatio());
}

TEST(FrmUpgradeOnXvfb, Screenshot)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    }
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    const QString name = shots + QStringLiteral("/frmupgrade_progress.png");
    QFile::remove(name);
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1024x768x24"),
        helpertest::selfChildCommand(QStringLiteral("FrmUpgradeXvfbChild.DISABLED_ShowAndShoot")),
        helpertest::xvfbChildEnvironment(kXvfbChild, shots), 120000);
    ASSERT_TRUE(helpertest::passedOneTest(child)) << child.output.toStdString();
    EXPECT_EQ(QImage(name).size(), QSize(500, 150));
}

}  // namespace
