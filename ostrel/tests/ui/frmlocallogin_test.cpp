// The local login inside the login window, over a real login database file:
// the checks and their texts, the fields' limits, the stored flags and login
// time, the automatic login, a second user, and Enter and close.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTabWidget>
#include <QTest>

#include "app/appevent.h"
#include "support/echotoggle.h"
#include "support/logintesting.h"
#include "support/qtprinters.h"
#include "support/signalrecorder.h"
#include "ui/frmlogin/frmlocallogin.h"
#include "ui/frmlogin/frmlogin.h"

namespace {

using logintest::child;
using logintest::kAdminPassword;
using logintest::tips;
using logintest::waitUntil;

// Adds two shortcuts to the shared login fixture: one puts the admin user into a known state, the
// other types a name and password into the local tab. The database and the application directory
// come from the base class.
class LocalLogin : public logintest::LoginFixture
{
protected:
    // The stored admin row with the given flags, as the current user.
    void storeAdmin(bool autoLogin, bool remembAuto, bool rememb, const QString &password = kAdminPassword)
    {
        // Starts from a copy of the current user, so the fields not set here keep their values.
        LocalUser admin = AppData::localUser();
        admin.Password = password;
        admin.AutoLogin = autoLogin;
        admin.Others.RemembAutoLogin = remembAuto;
        admin.Rememb = rememb;
        // The user lives in two places, the database row and the copy in AppData. Both are written
        // so that they agree when a window is built; a test that wants them to differ changes one
        // afterwards.
        db->modifyLocalUser(admin);
        AppData::setLocalUser(admin);
    }

    // Only sets the fields; the caller still has to click the button or press Return.
    void fill(FrmLogin &window, const QString &name, const QString &password)
    {
        child<QLineEdit>(window.localLogin(), "lEditUserName")->setText(name);
        child<QLineEdit>(window.localLogin(), "lEditPassword")->setText(password);
    }
};

TEST_F(LocalLogin, ChecksInOrderWithTheirTexts)
{
    // The rows cover an empty name and an empty password separately, and both expect the same
    // text. The third has an empty password as well as an unreadable file and still expects the
    // text about empty fields, so that check comes before the credentials are looked at.
    struct Row {
        const char *name;
        const char *user;
        const char *password;
        bool dbOpen;
        const char *tip;
    };
    const Row rows[] = {
        {"name empty", "", kAdminPassword, true, "Username Password Empty!"},
        {"password empty", "admin", "", true, "Username Password Empty!"},
        {"empty with the file unreadable", "admin", "", false, "Username Password Empty!"},
        {"wrong password", "admin", "7319460", true, "Invalid Credentials"},
        {"name in other case", "Admin", kAdminPassword, true, "Invalid Credentials"},
        {"password with a trailing blank", "admin", "731946 ", true, "Invalid Credentials"},
        {"right pair, file unreadable", "admin", kAdminPassword, false, "Invalid Credentials"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.dbOpen) {
            db->close();
            QFile::setPermissions(dbPath(), QFileDevice::Permissions());
        }
        // Created before the window, so an acceptance signalled during construction would be heard
        // too.
        ostrel_test::SignalRecorder heard(AppEvent::Instance());
        FrmLogin window(db.get(), appDir.path());
        fill(window, QString::fromUtf8(row.user), QString::fromUtf8(row.password));
        child<QPushButton>(window.localLogin(), "btnLogin")->click();
        // Read straight after the click with no waiting, so a refusal must set its text within the
        // click handler.
        EXPECT_EQ(tips(window.localLogin()), QString::fromUtf8(row.tip));
        EXPECT_EQ(heard.count("sig_loginAccepted"), 0);
        EXPECT_NE(window.result(), QDialog::Accepted);
        if (row.dbOpen) {
            EXPECT_TRUE(rawRow("LoginTable", QStringLiteral("admin"))[QStringLiteral("LastLoginTime")].isEmpty());
        }
    }
}

TEST_F(LocalLogin, FieldsTakeSixteenAsciiCharactersAndEditsClearTheTip)
{
    FrmLogin window(db.get(), appDir.path());
    for (const char *name : {"lEditUserName", "lEditPassword"}) {
        SCOPED_TRACE(name);
        auto *edit = child<QLineEdit>(window.localLogin(), name);
        // The window may have filled the field from the stored user, so each field is emptied
        // before typing.
        edit->clear();
        // Seventeen letters are typed and the last, q, must be dropped.
        QTest::keyClicks(edit, QStringLiteral("abcdefghijklmnopq"));
        EXPECT_EQ(edit->text(), QStringLiteral("abcdefghijklmnop"));

        edit->clear();
        // A character outside ASCII is tried by two routes, the clipboard and a key event carrying
        // the text, and neither may leave anything in the field.
        QApplication::clipboard()->setText(QStringLiteral("é"));
        edit->paste();
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QStringLiteral("é"), Qt::NoModifier);
        EXPECT_EQ(edit->text(), QString());
        // 0x7f is the highest ASCII code and is accepted, so the limit is the whole ASCII range
        // and not just the printable part.
        edit->insert(QString(QChar(0x7f)));
        EXPECT_EQ(edit->text(), QString(QChar(0x7f)));
        // With input methods off, composed text cannot be entered into the field.
        EXPECT_FALSE(edit->testAttribute(Qt::WA_InputMethodEnabled));

        // An empty user name brings up the tip whichever field this pass is about; the password
        // field may still hold the 0x7f from above.
        child<QLineEdit>(window.localLogin(), "lEditUserName")->clear();
        child<QPushButton>(window.localLogin(), "btnLogin")->click();
        ASSERT_EQ(tips(window.localLogin()), QStringLiteral("Username Password Empty!"));
        // One typed character in either field is enough to clear the tip.
        QTest::keyClicks(edit, QStringLiteral("x"));
        EXPECT_EQ(tips(window.localLogin()), QString());
    }
    auto *password = child<QLineEdit>(window.localLogin(), "lEditPassword");
    // The toggle is taken as the field's second action. value(1) gives null when there are fewer
    // actions, instead of reading past the end of the list.
    ostrel_test::expectEchoToggles(password, password->actions().value(1));
}

TEST_F(LocalLogin, UnchangedBoxesKeepTheRowAndStampTheLoginTime)
{
    // The window sets its boxes from these flags, so leaving the boxes alone means nothing differs
    // from the row.
    storeAdmin(false, false, false);
    // Taken after storeAdmin, because that call writes the row itself.
    const auto before = rawRow("LoginTable", QStringLiteral("admin"));
    ostrel_test::SignalRecorder heard(AppEvent::Instance());
    FrmLogin window(db.get(), appDir.path());
    fill(window, QStringLiteral("admin"), kAdminPassword);
    child<QPushButton>(window.localLogin(), "btnLogin")->click();
    ASSERT_TRUE(waitUntil([&] { return window.result() == QDialog::Accepted; }));
    const auto after = rawRow("LoginTable", QStringLiteral("admin"));
    // An unchanged ModifyTime shows that the login did not go through an ordinary edit of the row;
    // the login time is stamped separately.
    EXPECT_EQ(after.at(QStringLiteral("ModifyTime")), before.at(QStringLiteral("ModifyTime")));
    EXPECT_EQ(after.at(QStringLiteral("Password")), before.at(QStringLiteral("Password")));
    EXPECT_FALSE(after.at(QStringLiteral("LastLoginTime")).isEmpty());
    ASSERT_EQ(heard.count("sig_loginAccepted"), 1);
    // The local login is announced as 0, the same value that LoginMethod holds afterwards.
    EXPECT_EQ(heard.of("sig_loginAccepted").front().args, QVariantList{0});
    EXPECT_EQ(AppData::LoginMethod.load(), 0);
    EXPECT_EQ(tips(window.localLogin()), QString());
}

TEST_F(LocalLogin, ChangedBoxesAreStoredOnTheUser)
{
    storeAdmin(false, false, false);
    FrmLogin window(db.get(), appDir.path());
    fill(window, QStringLiteral("admin"), kAdminPassword);
    // This one box ends up in two flags, AutoLogin and RemembAutoLogin, while cbRememb maps to
    // Rememb alone.
    child<QCheckBox>(window.localLogin(), "cbAutoLogin")->setChecked(true);
    child<QCheckBox>(window.localLogin(), "cbRememb")->setChecked(true);
    child<QPushButton>(window.localLogin(), "btnLogin")->click();
    ASSERT_TRUE(waitUntil([&] { return window.result() == QDialog::Accepted; }));
    const LocalUser stored = db->queryLocalUsers().value(0);
    EXPECT_TRUE(stored.AutoLogin);
    EXPECT_TRUE(stored.Others.RemembAutoLogin);
    EXPECT_TRUE(stored.Rememb);
    EXPECT_EQ(stored.Password, QString::fromLatin1(kAdminPassword));
    // The raw column differs from the password, while the query above returns it as typed, so the
    // database class converts it on the way in and out. Compare passwords through the query and
    // not through the raw row.
    EXPECT_NE(rawRow("LoginTable", QStringLiteral("admin"))[QStringLiteral("Password")],
              QString::fromLatin1(kAdminPassword));
    // The copy in AppData must follow the row, including the login time stamped by this login.
    EXPECT_TRUE(AppData::localUser().AutoLogin);
    EXPECT_FALSE(AppData::localUser().LastLoginTime.isEmpty());
}

TEST_F(LocalLogin, StoredFlagsDecideTheAutomaticLogin)
{
    // The three flags are varied separately because they do different jobs: autoLogin and rememb
    // together start the timer, remembAuto only ticks the box, and rememb decides whether the
    // password is filled in.
    struct Row {
        const char *name;
        bool autoLogin, remembAuto, rememb;
        const char *storedPassword;
        bool accepted;
        const char *password;  // in the field after construction
        const char *tip;
    };
    // After a logout autoLogin is off but remembAuto is still on, so the box stays ticked and no
    // login starts.
    const Row rows[] = {
        {"auto and remember", true, true, true, kAdminPassword, true, kAdminPassword, ""},
        {"auto without remember", true, true, false, kAdminPassword, false, "", ""},
        {"after a logout", false, true, true, kAdminPassword, false, kAdminPassword, ""},
        {"stale stored password", true, true, true, "000000", false, "000000", "Invalid Credentials"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        storeAdmin(row.autoLogin, row.remembAuto, row.rememb);
        LocalUser current = AppData::localUser();
        // Changes only the copy in AppData. In the last row the field therefore shows 000000 while
        // the database still holds the right password, and the automatic attempt is refused with a
        // tip.
        current.Password = QString::fromLatin1(row.storedPassword);
        AppData::setLocalUser(current);

        FrmLogin window(db.get(), appDir.path());
        auto *timer = child<QTimer>(window.localLogin(), "autoLoginTimer");
        EXPECT_EQ(child<QLineEdit>(window.localLogin(), "lEditPassword")->text(), QString::fromLatin1(row.password));
        EXPECT_EQ(child<QCheckBox>(window.localLogin(), "cbAutoLogin")->isChecked(), row.remembAuto);
        EXPECT_EQ(child<QCheckBox>(window.localLogin(), "cbRememb")->isChecked(), row.rememb);
        EXPECT_NE(window.result(), QDialog::Accepted);  // never before the timer
        // The timer is started by the constructor, and only when both flags are set; with rememb
        // off there is no password to log in with.
        EXPECT_EQ(timer->isActive(), row.autoLogin && row.rememb);
        EXPECT_EQ(timer->interval(), 200);
        // Waits for the timer to fire once and stop. In rows where it never started the condition
        // already holds.
        ASSERT_TRUE(waitUntil([&] { return !timer->isActive(); }));
        // Lets events still pending be handled before the result and the tip are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.result() == QDialog::Accepted, row.accepted);
        EXPECT_EQ(tips(window.localLogin()), QString::fromLatin1(row.tip));
    }
}

TEST_F(LocalLogin, AnotherRowThatMatchesBecomesTheCurrentUser)
{
    LocalUser op2;
    op2.UserName = QStringLiteral("op2");
    op2.Password = QStringLiteral("op2-pass");
    db->addLocalUser(op2);
    // The whole row is compared later, so any write to admin during the login of op2 would show,
    // even a new login time.
    const auto adminBefore = rawRow("LoginTable", QStringLiteral("admin"));

    FrmLogin window(db.get(), appDir.path());
    fill(window, QStringLiteral("op2"), QStringLiteral("op2-pass"));
    child<QCheckBox>(window.localLogin(), "cbRememb")->setChecked(true);
    child<QPushButton>(window.localLogin(), "btnLogin")->click();
    ASSERT_TRUE(waitUntil([&] { return window.result() == QDialog::Accepted; }));

    EXPECT_EQ(AppData::localUser().UserName, QStringLiteral("op2"));
    EXPECT_TRUE(AppData::localUser().Rememb);
    EXPECT_EQ(rawRow("LoginTable", QStringLiteral("admin")), adminBefore);
    const auto op2Row = rawRow("LoginTable", QStringLiteral("op2"));
    EXPECT_FALSE(op2Row.at(QStringLiteral("LastLoginTime")).isEmpty());
    EXPECT_EQ(op2Row.at(QStringLiteral("Rememb")), QStringLiteral("1"));
    // op2 was added after admin yet is now first in the query, so the result is not simply in
    // order of insertion.
    EXPECT_EQ(db->queryLocalUsers().value(0).UserName, QStringLiteral("op2"));
}

TEST_F(LocalLogin, WindowPartsEnterAndClose)
{
    FrmLogin window(db.get(), appDir.path());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ostrel"));
    EXPECT_EQ(child<QLabel>(&window, "QUILabTitle")->text(), QStringLiteral("Ostrel"));
    // The window has not been shown yet, so isVisible() would be false for every child; isHidden()
    // tells that this one was hidden explicitly.
    EXPECT_TRUE(child<QLabel>(&window, "QUILabIco")->isHidden());
    EXPECT_FALSE(window.isResizeable());
    // Equal minimum and maximum sizes fix the size of the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    for (const char *name : {"btnMenuMin", "btnMenuClose"}) {
        auto *button = child<QPushButton>(&window, name);
        EXPECT_EQ(button->size(), QSize(30, 30));
        EXPECT_TRUE(button->isFlat());
        EXPECT_EQ(button->property("form").toString(), QStringLiteral("titleBar"));
    }
    EXPECT_EQ(child<QPushButton>(&window, "btnMenuClose")->property("class").toString(), QStringLiteral("close"));
    EXPECT_EQ(child<QWidget>(&window, "QUIWidgetMain")->property("form").toString(), QStringLiteral("context"));
    EXPECT_EQ(window.tabs()->count(), 2);
    EXPECT_EQ(window.tabs()->tabText(0), QStringLiteral("Local User Login"));
    EXPECT_EQ(window.tabs()->tabText(1), QStringLiteral("Platform User Login"));
    EXPECT_EQ(window.tabs()->currentWidget(), static_cast<QWidget *>(window.localLogin()));
    auto *tip = child<QLabel>(window.localLogin(), "labTips");
    EXPECT_EQ(tip->property("class").toString(), QStringLiteral("danger"));
    EXPECT_EQ(tip->height(), 30);

    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    fill(window, QStringLiteral("admin"), kAdminPassword);
    auto *password = child<QLineEdit>(window.localLogin(), "lEditPassword");
    password->setFocus();
    // Return in the password field must log in just as the button does, with no click on btnLogin.
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return window.result() == QDialog::Accepted; }));

    // LoginMethod is shared by the whole process and outlives the first window, so it is set back
    // before the second one is built.
    AppData::LoginMethod = 0;
    FrmLogin second(db.get(), appDir.path());
    second.show();
    child<QPushButton>(&second, "btnMenuClose")->click();
    ASSERT_TRUE(waitUntil([&] { return !second.isVisible(); }));
    EXPECT_EQ(second.result(), QDialog::Rejected);
}

}  // namespace
