// The main window's handling of version notices, on the class it forwards
// to: the tips, the question, one notice at a time, the stopped timed check,
// the restored cursor, and the progress window after Yes.
#include <QCursor>
#include <QGuiApplication>
#include <QSignalSpy>

#include "app/appevent.h"
#include "quitipbox2.h"
#include "support/capturedlog.h"
#include "ui/frmvideosystem/versionnotice.h"
#include "updateprompt_testing.h"

namespace {

using otatest::waitUntil;
using prompttest::BoxAnswerer;

// `part` is the object name of a label inside the one shared tip box. The label has to exist
// there, because the found pointer is used at once.
QString tipText(const char *part)
{
    return QUITipBox2::Instance()->findChild<QLabel *>(QString::fromLatin1(part))->text();
}

class VersionNoticeRun : public prompttest::PromptFixture
{
protected:
    void SetUp() override
    {
        capturedLog();  // from here on
        prompttest::PromptFixture::SetUp();
    }
};

TEST_F(VersionNoticeRun, TipsOnlyForAUsersQuery)
{
    VersionNotice notice;
    struct Row {
        const char *version;
        bool active;
        const char *tip;  // null: nothing shown
    };
    const Row rows[] = {
        {"V1.2.3.4", true, "This is the lastest version."},
        {"V1.2.2.99", true, "This is the lastest version."},
        {"1.2.3.4", true, "This is the lastest version."},
        {"", true, "Check for updates fail!"},
        {"V1.2.3.4", false, nullptr},
        {"", false, nullptr},
        {"V", true, nullptr},
        {"V99999999999.1.1.1", true, nullptr},
    };
    // No row should raise a question. If one did, No would close it and the check on `boxes` at
    // the end would fail.
    BoxAnswerer answerer([](const prompttest::Box &) { return int(QMessageBox::No); });
    for (const Row &row : rows) {
        // The box is shared by all rows, so a tip left from the previous row would make a row that
        // expects none fail.
        QUITipBox2::Instance()->hide();
        notice.receive(QString::fromLatin1(row.version), row.active);
        EXPECT_EQ(QUITipBox2::Instance()->isVisible(), row.tip != nullptr) << row.version << row.active;
        if (row.tip) {
            EXPECT_EQ(tipText("QUILabTitle"), QStringLiteral("Check for Updates"));
            EXPECT_EQ(tipText("QUILabInfo"), QString::fromLatin1(row.tip));
        }
        // The log line is due for silent rows too: "V" logs "[V] detected by active 1". Each pair
        // of version and flag occurs once in the table, so an earlier row's line cannot satisfy a
        // later row.
        EXPECT_TRUE(capturedLog()->contains(QStringLiteral("(frmostrel) [%1] detected by active %2")
                                                .arg(QString::fromLatin1(row.version))
                                                .arg(row.active ? 1 : 0)));
    }
    QUITipBox2::Instance()->hide();
    EXPECT_TRUE(answerer.boxes.empty());
}

TEST_F(VersionNoticeRun, OfferStopsTheTimedCheckAndDropsLaterNotices)
{
    VersionNotice notice;
    QObject::connect(ota, &ToolOTA::sig_lastestVersionNotify, &notice, &VersionNotice::receive);
    bool answererFirst = true;
    bool cursorRestored = false;
    bool secondDropped = false;
    // Runs while the question is open, so the flags it sets show the state in the middle of a
    // notice.
    BoxAnswerer answerer([&](const prompttest::Box &box) {
        // Only the first question reads the cursor and sends the nested notice; the questions from
        // the queries further down just have their texts checked.
        if (answererFirst) {
            answererFirst = false;
            cursorRestored = QGuiApplication::overrideCursor() == nullptr;
            // A notice while the question is open returns at once.
            notice.receive(QStringLiteral("V1.2.3.10"), true);
            secondDropped = notice.busy();
        }
        EXPECT_EQ(box.title, QStringLiteral("Ostrel"));
        EXPECT_EQ(box.text, QStringLiteral("A new version has been detected. Do you want to upgrade ?"));
        return int(QMessageBox::No);
    });
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    // Reopened only now, so that the first notice already finds the connection, the answerer and
    // the blank cursor in place.
    ota->close();
    ASSERT_TRUE(ota->open(QStringLiteral("Ostrel"), QStringLiteral("x64"), true, 5, 30));
    // An answered box alone is not enough: the notice must also have finished before the flags and
    // the log are read.
    ASSERT_TRUE(waitUntil([&] { return !answerer.boxes.empty() && !notice.busy(); }));
    EXPECT_TRUE(cursorRestored);
    EXPECT_TRUE(secondDropped);
    // The dropped notice is logged all the same.
    EXPECT_TRUE(capturedLog()->contains(QStringLiteral("(frmostrel) [V1.2.3.10] detected by active 1")));

    // Queued behind the stop: from the first user's query on, no timed
    // notice comes, though each query takes far longer than the period.
    const size_t before = recorder->noticesNow().size();
    for (int i = 0; i < 3; ++i) {
        const size_t asked = answerer.boxes.size();
        queryOnce();
        ASSERT_TRUE(waitUntil([&] { return answerer.boxes.size() > asked && !notice.busy(); }));
    }
    const auto notices = recorder->noticesNow();
    // Timed notices sent before the stop took effect may still stand ahead of the first active
    // one. With `before` at 1 and the list timed, timed, active, active, this stops at 2 and the
    // loop below checks 2 and 3.
    size_t firstActive = before;
    while (firstActive < notices.size() && !notices[firstActive].active) {
        ++firstActive;
    }
    // With no active notice at all, the loop below would check nothing and pass.
    ASSERT_LT(firstActive, notices.size());
    for (size_t i = firstActive; i < notices.size(); ++i) {
        EXPECT_TRUE(notices[i].active) << i;
    }
    while (QGuiApplication::overrideCursor()) {
        QGuiApplication::restoreOverrideCursor();
    }
}

TEST_F(VersionNoticeRun, YesRunsTheProgressWindowToTheInstallation)
{
    ASSERT_EQ(queryOnce(), QStringLiteral("V1.2.3.5"));
    // Set up before `receive`, which returns only after the exit signal has been sent.
    QSignalSpy exits(AppEvent::Instance(), &AppEvent::sig_exitProgram);
    BoxAnswerer answerer([](const prompttest::Box &) { return int(QMessageBox::Yes); });
    VersionNotice notice;
    notice.receive(QStringLiteral("V1.2.3.5"), true);
    EXPECT_FALSE(notice.busy());
    EXPECT_EQ(exits.count(), 1);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    // Polled, since the marker's line may be written after `receive` has returned.
    ASSERT_TRUE(waitUntil([&] { return otatest::readAll(env.marker()).count('\n') == 1; }));
}

}  // namespace
