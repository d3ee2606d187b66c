// The start-up object's pieces that act on the running application: the
// event filter and cursor hiding, the style sheet, the translators and the
// daily-log timer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include "app/appdata.h"
#include "app/appevent.h"
#include "app/appinit.h"
#include "db/ostreldb.h"
#include "support/capturedlog.h"
#include "support/settingsfile.h"
#include "testgui/helpertest.h"

namespace {

// Drives the one AppInit object against a live QApplication and checks what reaches widgets, the
// style sheet, translated texts and the log. The fixture installs AppInit as an application-wide
// event filter, so an event sent to a widget passes through it first. AppData, qApp and the
// AppInit object are shared by all tests in the process, which is why tests set the values they
// depend on and put several back at the end. Time is controlled through AppData::LastActivity or a
// replaced clock, so no test waits for real time to pass.
class KeyWidget : public QWidget
{
public:
    // Holds only the keys that got past the event filter, in order of arrival.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

class AppInitTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The application has to exist first, because
    // qApp is null without it and the filter could not be installed.
    static void SetUpTestSuite()
    {
        helpertest::ensureApp();
        AppInit::initResources();
        qApp->installEventFilter(AppInit::Instance());
    }
};

TEST_F(AppInitTest, EscapeIsAnnouncedAndEatenOtherKeysPass)
{
    KeyWidget widget;
    QSignalSpy pressed(AppInit::Instance(), &AppInit::keyPressed);
    // Sixty seconds back, so that any update gives a strictly later time even when the whole test
    // runs within one millisecond.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    AppData::LastActivity = before;

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers synchronously and through the application's filters, so the results can
    // be read without an event loop or a visible widget.
    QApplication::sendEvent(&widget, &escape);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&widget, &letter);

    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.first().first().toString(), QStringLiteral("esc"));
    // Escape is missing here because the filter consumed it, while A arrived unchanged.
    EXPECT_EQ(widget.keys, QList<int>{Qt::Key_A});
    EXPECT_GT(AppData::LastActivity, before);
}

TEST_F(AppInitTest, CursorHidesAfterIdleFullScreenAndReturnsOnMove)
{
    AppInit *init = AppInit::Instance();
    QWidget widget;
    const int savedIdle = AppData::CursorIdleSeconds;
    AppData::CursorIdleSeconds = 1;
    // Five seconds idle against a limit of one second: the idle condition holds in both halves
    // below, so only the full-screen flag decides.
    AppData::LastActivity = QDateTime::currentDateTime().addSecs(-5);

    AppData::FullScreen = false;
    init->checkCursor();
    EXPECT_FALSE(init->cursorHidden);
    // Qt returns null here while no override cursor is set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    AppData::FullScreen = true;
    init->checkCursor();
    EXPECT_TRUE(init->cursorHidden);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
    init->checkCursor();  // hidden once, so one restore brings it back

    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The move alone must bring the cursor back, without another checkCursor call. It also renews
    // LastActivity, which the last check of this test relies on.
    QApplication::sendEvent(&widget, &move);
    EXPECT_FALSE(init->cursorHidden);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Activity just now: nothing hides.
    init->checkCursor();
    // Full screen is still on and the limit is still one second, so only the activity just
    // recorded keeps the cursor visible.
    EXPECT_FALSE(init->cursorHidden);
    AppData::FullScreen = false;
    AppData::CursorIdleSeconds = savedIdle;
}

TEST_F(AppInitTest, StyleSheetUpToTheFirstNul)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        // Built with an explicit length where a NUL is inside, since the constructor would
        // otherwise stop at it. The first case is 23 bytes, the NUL and 24 more bytes, 48 in all.
        QByteArray content;
        QString applied;
    };
    const Case cases[] = {
        {QByteArray("QWidget { color: red; }\0QWidget { color: blue; }", 48),
         QStringLiteral("QWidget { color: red; }")},
        {QByteArray("\0everything after", 17), QString()},
        {QByteArray("QLabel { font: \xe9; }"), QStringLiteral("QLabel { font: \u00e9; }")},
    };
    for (const Case &c : cases) {
        // Each round overwrites the same path, so applying a sheet has to read the file again even
        // when the path has not changed.
        const QString path = dir.path() + QStringLiteral("/style.css");
        ASSERT_TRUE(helpertest::writeFile(path, c.content));
        AppInit::applyStyleSheet(path);
        // The NUL cuts the text: the first case keeps its 23 leading characters and the second
        // keeps none. In the third, the single byte E9 becomes U+00E9, which is Latin-1 reading;
        // as UTF-8 that byte would be invalid.
        EXPECT_EQ(qApp->styleSheet(), c.applied) << c.content.toStdString();
        EXPECT_EQ(AppData::StyleSheetPath, path);
    }
    // A file that cannot be read leaves the sheet applied last, here the third case, in force.
    AppInit::applyStyleSheet(dir.path() + QStringLiteral("/missing.css"));
    EXPECT_EQ(qApp->styleSheet(), cases[2].applied);

    AppInit::applyStyleSheet(AppData::StyleSheet);
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    // The sheet belongs to the whole application and would otherwise style the widgets of later
    // tests.
    qApp->setStyleSheet(QString());
}

TEST_F(AppInitTest, ChineseAndEnglishTexts)
{
    AppInit *init = AppInit::Instance();
    // Language 0 selects Chinese and 1 English. The texts are checked after loadTranslators, which
    // applies the chosen value.
    AppData::Language = 0;
    init->loadTranslators();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    EXPECT_EQ(QCoreApplication::translate("QUIMessageBox", "Dialog"), QStringLiteral("对话框"));

    // One text of each screen, and the buttons of the toolkit's own boxes.
    struct Row {
        const char *context;
        const char *source;
        const char *chinese;
    };
    const Row rows[] = {
        {"FrmVideoSystem", "Video Preview", "视频预览"},
        {"FrmVideoSystem", "Are you sure you want to exit the program ?", "确定要退出程序吗？"},
        {"FrmDeviceTree", "Start All Preview", "全部开始预览"},
        {"FrmVideoPanelToolClass", "Start Patrol", "开始轮巡"},
        {"FrmDevMgr", "Searched Devices: %1", "已搜索设备：%1"},
        {"AddedTableModel", "Network Status", "网络状态"},
        {"FrmVod", "Playback Fail", "回放失败"},
        {"FrmRecordSchedule", "Monday", "星期一"},
        {"FrmLocalLogin", "Remember Password", "记住密码"},
        {"FrmAbout", "Version", "版本"},
        {"QPlatformTheme", "Cancel", "取消"},
    };
    // Collects the texts as the user would see them, for the glyph check further down.
    QStringList shown;
    for (const Row &row : rows) {
        const QString text = QCoreApplication::translate(row.context, row.source);
        EXPECT_EQ(text, QString::fromUtf8(row.chinese)) << row.context << " " << row.source;
        shown << text;
    }
    // Created after the translators are loaded, so that its standard buttons get their captions
    // from them.
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    shown << box.button(QMessageBox::Ok)->text();

    // A font with the Chinese glyphs is installed, the client's font is one
    // of them, and it holds every glyph shown, Latin ones too.
    ASSERT_FALSE(QFontDatabase().families(QFontDatabase::SimplifiedChinese).isEmpty())
        << "no font with Chinese glyphs (fonts-wqy-microhei)";
    const QString family = AppInit::uiFontFamily();
    EXPECT_TRUE(QFontDatabase().writingSystems(family).contains(QFontDatabase::SimplifiedChinese)) << family.toStdString();
    EXPECT_FALSE(QFontDatabase().isFixedPitch(family)) << family.toStdString();
    // Braces are needed: with parentheses this line would declare a function instead of an object.
    const QFontMetrics metrics{QFont(family)};
    shown << QStringLiteral("Ostrel admin 1/16 2024-03-09");
    for (const QString &text : shown) {
        // Walks code points rather than UTF-16 units, so a character stored as a surrogate pair
        // would be looked up as one glyph.
        for (const uint ucs4 : text.toUcs4()) {
            EXPECT_TRUE(metrics.inFontUcs4(ucs4)) << text.toStdString() << " U+" << std::hex << ucs4;
        }
    }

    AppData::Language = 1;
    // The second load in the same process must also take the Chinese texts out of use, or the
    // checks below would still find them.
    init->loadTranslators();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
    EXPECT_EQ(QCoreApplication::translate("QUIMessageBox", "Dialog"), QStringLiteral("Dialog"));
    for (const Row &row : rows) {
        EXPECT_EQ(QCoreApplication::translate(row.context, row.source), QString::fromUtf8(row.source));
    }
    QMessageBox english(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                        QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(english.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
    // Texts whose source is a status's name read as words in English.
    struct NamedRow {
        const char *context;
        const char *source;
        const char *english;
    };
    const NamedRow named[] = {
        {"IPCHelper", "ConnectTimeout", "Connection timed out"},
        {"IPCHelper", "AbnormalDisconnect", "Connection lost"},
        {"FrmVideoWidget", "DeviceOffline", "Device offline"},
        {"IPCUpgradeWorker", "UploadFail", "Upload failed"},
    };
    for (const NamedRow &row : named) {
        // Falling back to the source text would give "ConnectTimeout" here, so English needs
        // translations of its own for these entries.
        EXPECT_EQ(QCoreApplication::translate(row.context, row.source), QString::fromUtf8(row.english))
            << row.context << " " << row.source;
    }
    AppData::Language = 0;
}

TEST_F(AppInitTest, DailyLogTimerFirstShotAfterMidnightThenDaily)
{
    // The first shot falls ten seconds after the next midnight. At 23:59:50 that is 10 s to
    // midnight plus 10 s, 20000 ms; at exactly 00:00:00 it is a whole day more, 86400000 + 10000.
    // The last case has 500 ms left and gives 10500.
    struct Case {
        const char *now;
        qint64 ms;
    };
    const Case cases[] = {
        {"2025-03-04 23:59:50", 20000},
        {"2025-03-04 00:00:00", 86410000},
        {"2025-03-04 12:00:00", 43210000},
        {"2024-02-28 23:59:59.500", 10500},
    };
    for (const Case &c : cases) {
        // The format with milliseconds does not match the shorter strings and yields an invalid
        // time, which the second format then handles.
        QDateTime now = QDateTime::fromString(QLatin1String(c.now), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (!now.isValid()) {
            now = QDateTime::fromString(QLatin1String(c.now), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        EXPECT_EQ(AppInit::msecsToFirstDailyShot(now), c.ms) << c.now;
    }

    AppInit *init = AppInit::Instance();
    // A fixed clock makes the interval exact: 23:59:50 must give 20000 ms.
    init->setClock([] { return QDateTime(QDate(2025, 3, 4), QTime(23, 59, 50)); });
    init->openDailyLogTimer();
    QSharedPointer<QTimer> timer = init->dailyLogTimer();
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 20000);

    CaptureAppender *log = capturedLog();
    log->clear();
    QSignalSpy daily(AppEvent::Instance(), &AppEvent::sig_dailyLogTimeout);
    // Emits the timer's signal by name, so the handler runs now instead of after twenty seconds.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer.data(), "timeout"));
    EXPECT_EQ(daily.count(), 1);
    const QStringList lines = log->messages();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), QStringLiteral("(apiit) --------------------daily log--------------------"));
    EXPECT_EQ(lines.at(1), QStringLiteral("(apiit) ") + QString(49, QLatin1Char('-')));
    EXPECT_TRUE(timer->isActive());
    // After the first shot the timer is set to a full day, 24 * 3600 * 1000 ms, and keeps running.
    EXPECT_EQ(timer->interval(), 86400000);
    // Drops the fixed time, since the AppInit object outlives this test.
    init->setClock({});
}

}  // namespace

// A first start: the settings' password becomes the built-in admin's, so
// that a new user can sign in; without it there is nobody to sign in as.
TEST_F(AppInitTest, FirstStartMakesTheAdminFromTheSettingsPassword)
{
    {
        QTemporaryDir dir;
        // The inner block ends the life of this folder, settings file and database before the
        // second half sets up its own.
        SettingsFile settings("default_device_password = 406172\n");
        OstrelDb db(dir.path());
        AppInit::Instance()->initLoginDb(db);
        const QList<LocalUser> users = db.queryLocalUsers();
        ASSERT_EQ(users.size(), 1);
        EXPECT_EQ(users.first().UserName, QStringLiteral("admin"));
        EXPECT_EQ(users.first().Password, QStringLiteral("406172"));
        // The new admin is also made the current user in AppData, not only stored in the table.
        EXPECT_EQ(AppData::localUser().UserName, QStringLiteral("admin"));
        db.close();
    }
    QTemporaryDir dir;
    // With no password in the settings no account is made, and the table stays empty.
    SettingsFile empty("");
    OstrelDb db(dir.path());
    AppInit::Instance()->initLoginDb(db);
    EXPECT_TRUE(db.queryLocalUsers().isEmpty());
    db.close();
}
