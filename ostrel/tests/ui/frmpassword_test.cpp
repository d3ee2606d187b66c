// The password dialogs over a real login database: the change dialog's
// checks in order, what a change stores and what the next login window then
// shows, the verification of the local user, and closing without a change.
// The platform account's verification is checked after a real platform login
// (frmplatformlogin_test).

#include <QAction>
#include <QTimer>

#include "support/logintesting.h"
#include "support/qtprinters.h"
#include "ui/frmlogin/frmlocallogin.h"
#include "ui/frmlogin/frmlogin.h"
#include "ui/frmlogin/frmpassword.h"
#include "ui/frmlogin/frmverifypwd.h"

namespace {

using logintest::child;
using logintest::kAdminPassword;
using logintest::tips;
using logintest::waitUntil;

class PasswordDialogs : public logintest::LoginFixture
{
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        LocalUser admin = AppData::localUser();
        admin.AutoLogin = admin.Rememb = admin.Others.RemembAutoLogin = true;
        db->modifyLocalUser(admin);
        AppData::setLocalUser(db->queryLocalUsers().value(0));
    }

    void type(FrmPassword &dialog, const char *oldText, const char *newText, const char *verify)
    {
        child<QLineEdit>(&dialog, "lEditOldPassword")->setText(QString::fromLatin1(oldText));
        child<QLineEdit>(&dialog, "lEditNewPassword")->setText(QString::fromLatin1(newText));
        child<QLineEdit>(&dialog, "lEditVerifyPassword")->setText(QString::fromLatin1(verify));
    }
};

TEST_F(PasswordDialogs, ChangeChecksInOrder)
{
    struct Row {
        const char *name;
        const char *oldText, *newText, *verify;
        const char *tip;
    };
    const Row rows[] = {
        {"old empty", "", "abc", "abc", "Password Empty!"},
        {"new empty", kAdminPassword, "", "abc", "Password Empty!"},
        {"verification empty", kAdminPassword, "abc", "", "Password Empty!"},
        {"old wrong and new differs from verification", "000000", "abc", "abd", "Old Password Error!"},
        {"verification differs", kAdminPassword, "abc", "abd", "Verify Password Error!"},
        {"new equals old", kAdminPassword, kAdminPassword, kAdminPassword, "The New And Old Password Are The Same!"},
    };
    const auto before = rawRow("LoginTable", QStringLiteral("admin"));
    FrmPassword dialog(nullptr, db.get());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        type(dialog, row.oldText, row.newText, row.verify);
        child<QPushButton>(&dialog, "btnOK")->click();
        EXPECT_EQ(tips(&dialog), QString::fromLatin1(row.tip));
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    for (const char *name : {"lEditOldPassword", "lEditNewPassword", "lEditVerifyPassword"}) {
        SCOPED_TRACE(name);
        child<QPushButton>(&dialog, "btnOK")->click();
        ASSERT_FALSE(tips(&dialog).isEmpty());
        auto *edit = child<QLineEdit>(&dialog, name);
        edit->setText(edit->text() + QStringLiteral("x"));
        EXPECT_EQ(tips(&dialog), QString());
        EXPECT_EQ(edit->maxLength(), 16);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        edit->actions().value(0)->trigger();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        edit->clear();
        edit->insert(QStringLiteral("é"));
        EXPECT_EQ(edit->text(), QString());
    }
    EXPECT_EQ(rawRow("LoginTable", QStringLiteral("admin")), before);
    EXPECT_EQ(child<QLineEdit>(&dialog, "lEditUserName")->text(), QStringLiteral("admin"));
    EXPECT_EQ(child<QLabel>(&dialog, "QUILabTitle")->text(), QStringLiteral("Change User Password"));
    EXPECT_EQ(dialog.size(), QSize(400, 385));
    EXPECT_FALSE(dialog.isResizeable());
}

TEST_F(PasswordDialogs, AChangeIsStoredAndTheNextWindowAsksAgain)
{
    {
        FrmPassword dialog(nullptr, db.get());
        child<QLineEdit>(&dialog, "lEditUserName")->setText(QStringLiteral("someone"));  // not read
        type(dialog, kAdminPassword, "z", "z");
        child<QPushButton>(&dialog, "btnOK")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(tips(&dialog), QString());
    }
    const LocalUser stored = db->queryLocalUsers().value(0);
    EXPECT_EQ(stored.UserName, QStringLiteral("admin"));
    EXPECT_EQ(stored.Password, QStringLiteral("z"));
    EXPECT_FALSE(stored.AutoLogin);
    EXPECT_FALSE(stored.Others.RemembAutoLogin);
    EXPECT_FALSE(stored.Rememb);
    EXPECT_EQ(AppData::localUser().Password, QStringLiteral("z"));

    FrmLogin window(db.get(), appDir.path());
    EXPECT_FALSE(child<QCheckBox>(window.localLogin(), "cbAutoLogin")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(window.localLogin(), "cbRememb")->isChecked());
    EXPECT_EQ(child<QLineEdit>(window.localLogin(), "lEditPassword")->text(), QString());
    EXPECT_FALSE(child<QTimer>(window.localLogin(), "autoLoginTimer")->isActive());

    FrmVerifyPwd verify;
    child<QLineEdit>(&verify, "lEditVerifyPassword")->setText(QString::fromLatin1(kAdminPassword));
    child<QPushButton>(&verify, "btnOK")->click();
    EXPECT_EQ(tips(&verify), QStringLiteral("Verify Password Error!"));
    child<QLineEdit>(&verify, "lEditVerifyPassword")->setText(QStringLiteral("z"));
    child<QPushButton>(&verify, "btnOK")->click();
    EXPECT_EQ(verify.result(), QDialog::Accepted);
}

TEST_F(PasswordDialogs, VerifyChecksTheLocalUserAfterALocalLogin)
{
    // A platform record whose hash would match: after a local login it is
    // not the one asked.
    PlatformUser account;
    account.LoginReq.md5Pwd = QStringLiteral("4bb5da91346341e59718352fb3589972");
    AppData::setPlatformUser(account);
    struct Row {
        const char *typed;
        const char *tip;
        bool accepted;
    };
    const Row rows[] = {
        {"", "Password Empty!", false},
        {"mail-pass1", "Verify Password Error!", false},
        {"731946 ", "Verify Password Error!", false},
        {kAdminPassword, "", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        FrmVerifyPwd verify;
        auto *edit = child<QLineEdit>(&verify, "lEditVerifyPassword");
        edit->setText(QString::fromLatin1(row.typed));
        child<QPushButton>(&verify, "btnOK")->click();
        EXPECT_EQ(tips(&verify), QString::fromLatin1(row.tip));
        EXPECT_EQ(verify.result() == QDialog::Accepted, row.accepted);
    }
    FrmVerifyPwd verify;
    EXPECT_EQ(verify.size(), QSize(350, 223));
    EXPECT_EQ(child<QLabel>(&verify, "QUILabTitle")->text(), QStringLiteral("Verify Password"));
    auto *edit = child<QLineEdit>(&verify, "lEditVerifyPassword");
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Verify Password"));
    QAction *eye = edit->actions().value(0);
    eye->trigger();
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->property("iconFile").toString(), QStringLiteral(":/primary/show_password.svg"));
}

TEST_F(PasswordDialogs, CloseAndCancelChangeNothing)
{
    const auto before = rawRow("LoginTable", QStringLiteral("admin"));
    for (const char *button : {"btnMenuClose", "btnCancel"}) {
        SCOPED_TRACE(button);
        FrmPassword change(nullptr, db.get());
        change.show();
        type(change, kAdminPassword, "new-one", "new-one");
        child<QPushButton>(&change, button)->click();
        ASSERT_TRUE(waitUntil([&] { return !change.isVisible(); }));
        EXPECT_EQ(change.result(), QDialog::Rejected);

        FrmVerifyPwd verify;
        verify.show();
        child<QLineEdit>(&verify, "lEditVerifyPassword")->setText(QString::fromLatin1(kAdminPassword));
        child<QPushButton>(&verify, button)->click();
        ASSERT_TRUE(waitUntil([&] { return !verify.isVisible(); }));
        EXPECT_EQ(verify.result(), QDialog::Rejected);
    }
    EXPECT_EQ(rawRow("LoginTable", QStringLiteral("admin")), before);
    EXPECT_EQ(AppData::localUser().Password, QString::fromLatin1(kAdminPassword));
    EXPECT_TRUE(AppData::localUser().AutoLogin);
}

}  // namespace
