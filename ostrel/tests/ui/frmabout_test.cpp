// The About dialog: its form, the version without its "V", the version the
// build stamps, the update link against the fake update service and without
// one (the answer the main window shows), the licence link's own window, the
// licence file the build puts beside the program, and a screenshot.
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "app/appinit.h"
#include "quitipbox2.h"
#include "support/urlcatcher.h"
#include "testgui/xvfbchild.h"
#include "ui/frmvideosystem/versionnotice.h"
#include "ui/settings/frmabout.h"
#include "ui/settings/licencewindow.h"
#include "updateprompt_testing.h"

namespace {

// The parent test puts this marker into the child's environment and the child test checks for it,
// so both must go on using the same constant.
const char kXvfbChild[] = "frmabout_xvfb";

// findChild gives null for an unknown name and the callers use the result directly, so the name
// must match the label's object name in the form exactly.
QLabel *label(FrmAbout &about, const char *name)
{
    return about.findChild<QLabel *>(QString::fromLatin1(name));
}

// Adds nothing to the shared fixture except a suite name of its own. The recorder, the fake update
// service, the update object and configure() used below come from the base.
class FrmAboutRun : public prompttest::PromptFixture
{
};

TEST_F(FrmAboutRun, FormParts)
{
    FrmAbout about;
    EXPECT_EQ(about.size(), QSize(300, 200));
    EXPECT_EQ(about.maximumSize(), QSize(300, 200));
    EXPECT_FALSE(about.isResizeable());
    // The dialog has not been shown yet, so isVisible() would be false for each of its children.
    // isHidden() is true for a child here when it was hidden explicitly, which is what the title
    // icon needs.
    EXPECT_TRUE(label(about, "QUILabIco")->isHidden());
    EXPECT_EQ(label(about, "labCheckUpgrade")->text(), QStringLiteral("Check for Updates"));
    EXPECT_EQ(label(about, "labCheckUpgrade")->property("class").toString(), QStringLiteral("clickable"));
    EXPECT_EQ(label(about, "labOSSL")->text(), QStringLiteral("Open Source Software Licenses"));
    EXPECT_EQ(label(about, "labOSSL")->property("class").toString(), QStringLiteral("clickable"));
    auto *close = about.findChild<QPushButton *>(QStringLiteral("btnMenuClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->size(), QSize(30, 30));
    EXPECT_EQ(close->iconSize(), QSize(14, 14));
    EXPECT_EQ(close->property("class").toString(), QStringLiteral("close"));
    EXPECT_EQ(about.findChild<QWidget *>(QStringLiteral("QUIWidgetTitle"))->property("form").toString(),
              QStringLiteral("titleBar"));
    about.show();
    close->click();
    EXPECT_FALSE(about.isVisible());
}

TEST_F(FrmAboutRun, VersionLosesEveryV)
{
    // The rows pin down that the removal works on the whole text and is case-sensitive: "VV1.2V"
    // loses both leading letters and the trailing one and leaves "1.2", while the small letter in
    // "v1.2" stays.
    const struct {
        const char *stored;
        const char *shown;
    } cases[] = {{"V2.1.0.7", "Version : 2.1.0.7"}, {"V1.0.2.3", "Version : 1.0.2.3"},
                 {"VV1.2V", "Version : 1.2"},       {"v1.2", "Version : v1.2"}};
    for (const auto &c : cases) {
        // The text is set before the dialog is built, and each row builds a new dialog, so the
        // label is checked as the constructor fills it.
        AppData::VersionText = QString::fromLatin1(c.stored);
        FrmAbout about;
        EXPECT_EQ(label(about, "labVersion")->text(), QString::fromLatin1(c.shown)) << c.stored;
    }
}

TEST_F(FrmAboutRun, CheckForUpdatesAsksTheLibraryAndCloses)
{
    FrmAbout about;
    QSignalSpy accepted(&about, &QDialog::accepted);
    about.show();
    auto *link = label(about, "labCheckUpgrade");
    // Two presses that must do nothing come first: the wrong button on the link, and the right
    // button of the mouse for links on a label that is not one. A handler that ignored either the
    // button or the sender would close the dialog here.
    QTest::mousePress(link, Qt::RightButton);
    QTest::mousePress(label(about, "labVersion"), Qt::LeftButton);
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(accepted.count(), 0);

    QTest::mousePress(link, Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(about.isVisible());
    // The dialog is already closed at this point, so the answer has to arrive without it. The wait
    // is needed because the reply comes from the service and not from the press itself.
    ASSERT_TRUE(recorder->waitNotices(1));
    const auto notices = recorder->noticesNow();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].active);
    EXPECT_EQ(notices[0].version, QStringLiteral("V1.2.3.5"));
    // Exactly one request also shows that the two ignored presses above sent none.
    EXPECT_EQ(fake->requests("manifest.json").size(), 1u);
}

TEST_F(FrmAboutRun, TheBuildsVersionAndTheAnswerWithoutAnUpdateService)
{
    // The application version is process-wide. It is emptied so that the next checks can pass only
    // if initVersion() fills it, and the saved value goes back at the end for the tests that
    // follow.
    const QString own = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    AppInit::initVersion();
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral(OSTREL_STAMPED_VERSION));
    // Four numbers, as the update check compares them.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(QCoreApplication::applicationVersion())
                    .hasMatch())
        << QCoreApplication::applicationVersion().toStdString();
    EXPECT_EQ(AppData::VersionText, QStringLiteral("V" OSTREL_STAMPED_VERSION));
    {
        FrmAbout about;
        EXPECT_EQ(label(about, "labVersion")->text(), QStringLiteral("Version : " OSTREL_STAMPED_VERSION));
    }

    // No update service configured: the library answers with our own
    // version, which the main window's notice tells the user is the latest.
    configure(std::string());
    // A notice object of the test's own takes the place of the main window's and hears the same
    // signal as the recorder, so both the raw answer and the text shown to the user can be
    // checked.
    VersionNotice notice;
    QObject::connect(ota, &ToolOTA::sig_lastestVersionNotify, &notice, &VersionNotice::receive);
    // The tip box is one shared instance. Hiding it first means that its being visible later was
    // caused by this press and not by an earlier tip.
    QUITipBox2::Instance()->hide();
    FrmAbout about;
    about.show();
    QTest::mousePress(label(about, "labCheckUpgrade"), Qt::LeftButton);
    ASSERT_TRUE(recorder->waitNotices(1));
    EXPECT_EQ(recorder->noticesNow()[0].version, QStringLiteral("V" OSTREL_STAMPED_VERSION));
    ASSERT_TRUE(otatest::waitUntil([] { return QUITipBox2::Instance()->isVisible(); }));
    EXPECT_EQ(QUITipBox2::Instance()->findChild<QLabel *>(QStringLiteral("QUILabInfo"))->text(),
              QStringLiteral("This is the lastest version."));
    QUITipBox2::Instance()->hide();
    // With the service configured away, the answer must be made locally, so the fake service still
    // running beside the test sees no request.
    EXPECT_EQ(fake->requests("manifest.json").size(), 0u);
    QCoreApplication::setApplicationVersion(own);
}

TEST_F(FrmAboutRun, LicenceLinkShowsTheTextsInAWindowOfTheirOwn)
{
    struct Case {
        const char *what;
        QString path;
        bool readable;
    };
    // The missing path holds a space, "#", "%" and "?", which have a meaning of their own in a
    // URL. The message must repeat the path unchanged, which fails if it passes through URL
    // parsing or formatting on the way.
    const Case cases[] = {
        {"the texts beside the program", QStringLiteral(OSTREL_PROGRAM_DIR "/Open Source Software Licenses"), true},
        {"a missing file", QStringLiteral("/tmp/#1 50%/what?/Open Source Software Licenses"), false},
    };
    // Catches "file" URLs through both rounds, so the check after the loop covers the readable and
    // the missing file alike.
    ostrel_test::UrlCatcher catcher(QStringLiteral("file"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AppData::LicensesPath = c.path;
        QWidget host;  // the main window
        // Made on the heap so that it can be deleted while the host lives on. The licence window
        // is looked up under the host, so it must be the host's child and not the dialog's.
        auto *about = new FrmAbout(&host);
        QSignalSpy accepted(about, &QDialog::accepted);
        about->show();
        QTest::mousePress(label(*about, "labOSSL"), Qt::RightButton);
        EXPECT_EQ(host.findChild<LicenceWindow *>(), nullptr);
        EXPECT_TRUE(about->isVisible());

        QTest::mousePress(label(*about, "labOSSL"), Qt::LeftButton);
        EXPECT_EQ(accepted.count(), 1);
        EXPECT_FALSE(about->isVisible());
        // Were the licence window a child of the dialog, it would go here and the next lookup
        // would find nothing.
        delete about;  // as the main window's stack frame ends it
        // A QPointer turns null when its object is destroyed, which the end of the round uses to
        // see that the window is really gone and not just hidden.
        QPointer<LicenceWindow> window = host.findChild<LicenceWindow *>();
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Open Source Software Licenses"));
        EXPECT_EQ(window->hasText(), c.readable);
        auto *text = window->findChild<QPlainTextEdit *>(QStringLiteral("licenceText"));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isReadOnly());
        if (c.readable) {
            QFile source(QStringLiteral(OSTREL_LICENCE_SOURCE));
            ASSERT_TRUE(source.open(QIODevice::ReadOnly));
            EXPECT_EQ(text->toPlainText(), QString::fromUtf8(source.readAll()));
        } else {
            EXPECT_EQ(text->toPlainText(), QStringLiteral("The licence texts cannot be read: ") + c.path);
        }
        // Its button closes it, and the window goes.
        auto *buttons = window->findChild<QDialogButtonBox *>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Close)->click();
        // Deferred deletes are delivered explicitly, since Qt can hold them back while the test is
        // not inside an event loop. The wait has to succeed before the round ends, because the
        // host then deletes its remaining children anyway.
        ASSERT_TRUE(otatest::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.isNull();
        }));
    }
    EXPECT_TRUE(catcher.urls.isEmpty());  // nothing goes to the desktop
    EXPECT_EQ(fake->requests("manifest.json").size(), 0u);
}

// Needs no fixture and no widgets, as it compares files on disk.
TEST(FrmAboutBuild, LicenceTextLiesBesideTheProgram)
{
    const QString beside = QStringLiteral(OSTREL_PROGRAM_DIR "/Open Source Software Licenses");
    // Checks that the program itself is in this folder, so that "beside" is measured against a
    // real build result and not just a directory name.
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral(OSTREL_PROGRAM_DIR "/Ostrel")));
    QFile copied(beside);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly)) << beside.toStdString();
    QFile source(QStringLiteral(OSTREL_LICENCE_SOURCE));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // Read once and kept, because a second readAll() on the same open file would return nothing
    // and the library names below would not be found.
    const QByteArray text = copied.readAll();
    EXPECT_EQ(text, source.readAll());
    for (const char *library : {"Qt 5.15", "FFmpeg", "OpenSSL", "libcurl", "Boost", "gRPC"}) {
        EXPECT_TRUE(text.contains(library)) << library;
    }
}

// The DISABLED_ prefix keeps this out of ordinary runs. The Screenshot test starts it by name in a
// child process under Xvfb, and the marker check fails it when it is run any other way.
TEST(FrmAboutXvfbChild, DISABLED_ShowAndShoot)
{
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    helpertest::ensureApp();
    AppData::VersionText = QStringLiteral("V2.1.0.7");
    FrmAbout about;
    const QImage shot = helpertest::showAndGrab(&about);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(helpertest::screenshotPath(QStringLiteral("frmabout.png"))));
    // The version and both links are inside the dialog, one under the other.
    QLabel *parts[] = {label(about, "labVersion"), label(about, "labCheckUpgrade"), label(about, "labOSSL")};
    for (int i = 0; i < 3; ++i) {
        // Label positions are relative to their parent widget, so the corner is mapped to the
        // dialog before the rectangle is compared with the dialog's own.
        const QRect where(parts[i]->mapTo(&about, QPoint(0, 0)), parts[i]->size());
        EXPECT_TRUE(about.rect().contains(where)) << i;
        if (i > 0) {
            EXPECT_GT(parts[i]->y(), parts[i - 1]->y());
        }
    }
}

// Starts this same program again under Xvfb to run the single disabled test, then judges the
// picture it leaves. Without xvfb-run the test is skipped, not failed.
TEST(FrmAboutOnXvfb, Screenshot)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    }
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    const QString name = shots + QStringLiteral("/frmabout.png");
    // A picture left by an earlier run would satisfy the size check below even if the child saved
    // nothing.
    QFile::remove(name);
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1024x768x24"),
        helpertest::selfChildCommand(QStringLiteral("FrmAboutXvfbChild.DISABLED_ShowAndShoot")),
        helpertest::xvfbChildEnvironment(kXvfbChild, shots), 120000);
    ASSERT_TRUE(helpertest::passedOneTest(child)) << child.output.toStdString();
    // A file that is missing or cannot be decoded gives a null image of size 0 by 0, so this also
    // proves that the child wrote a readable picture.
    EXPECT_EQ(QImage(name).size(), QSize(300, 200));
}

}  // namespace
