// The platform login against the fake cloud: the region cache and its
// refresh, the checks before a login, the region's service addresses, the
// login with its stored row and its error texts, and the automatic login of
// the login window.

#include <QFileInfo>
#include <QComboBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>

#include "app/appevent.h"
#include "support/logintesting.h"
#include "support/qtprinters.h"
#include "support/signalrecorder.h"
#include "support/threadwarnings.h"
#include "ui/frmlogin/frmlocallogin.h"
#include "ui/frmlogin/frmlogin.h"
#include "ui/frmlogin/frmplatformlogin.h"
#include "ui/frmlogin/frmverifypwd.h"

namespace {

using fake_cloud::Domain;
using fake_cloud::RouteScript;
using logintest::child;
using logintest::tips;
using logintest::waitUntil;

constexpr char kPhone[] = "13800000000";
constexpr char kPhonePassword[] = "phone-pass1";
constexpr char kMail[] = "mail@example.test";
constexpr char kMailPassword[] = "mail-pass1";
const std::string kIot = "https://127.0.0.1/iot";
const std::string kGlbs = "https://127.0.0.1/glbs";

int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A text member of a recorded request's body; "<absent>" when it has none.
std::string member(const fake_cloud::HttpRecord &record, const char *name)
{
    if (!record.json || !record.json->IsObject() || !record.json->HasMember(name) || !(*record.json)[name].IsString()) {
        return "<absent>";
    }
    return (*record.json)[name].GetString();
}

QStringList items(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) {
        out << box->itemText(i);
    }
    return out;
}

class PlatformLogin : public logintest::CloudLoginFixture
{
protected:
    std::unique_ptr<FrmPlatformLogin> makeForm()
    {
        return std::make_unique<FrmPlatformLogin>(nullptr, db.get(), appDir.path());
    }
    QComboBox *box(QWidget *form) { return child<QComboBox>(form, "comboCountrys"); }
    QPushButton *login(QWidget *form) { return child<QPushButton>(form, "btnLogin"); }
    QPushButton *refresh(QWidget *form) { return child<QPushButton>(form, "btnRefreshRegion"); }

    void choose(QWidget *form, const QString &region)
    {
        box(form)->setCurrentIndex(box(form)->findText(region));
    }
    void fill(QWidget *form, const QString &account, const QString &password)
    {
        child<QLineEdit>(form, "lEditUserName")->setText(account);
        child<QLineEdit>(form, "lEditPassword")->setText(password);
    }
    // Clicks login and waits until the task has ended: accepted, or the
    // button usable again.
    void loginAndWait(QWidget *form, ostrel_test::SignalRecorder &heard)
    {
        login(form)->click();
        ASSERT_TRUE(waitUntil([&] { return heard.count("sig_loginAccepted") > 0 || login(form)->isEnabled(); }));
    }
    std::vector<fake_cloud::HttpRecord> loginRequests() { return peer->cloud->requests("login"); }
};

TEST_F(PlatformLogin, WithoutCacheTheBoxIsEmptyAndNothingIsAsked)
{
    auto form = makeForm();
    EXPECT_EQ(box(form.get())->count(), 0);
    fill(form.get(), QString::fromLatin1(kPhone), QString::fromLatin1(kPhonePassword));
    login(form.get())->click();
    EXPECT_EQ(tips(form.get()), QStringLiteral("No Region Selected"));
    EXPECT_TRUE(login(form.get())->isEnabled());
    EXPECT_TRUE(peer->cloud->requests().empty());
    EXPECT_FALSE(QFile::exists(cachePath()));
}

TEST_F(PlatformLogin, RefreshWritesTheCacheAndTheNextFormOpensWithIt)
{
    // An older list that others could read: replaced whole, user-only.
    writeCache(QByteArrayLiteral(R"({"body": {"total": 1, "ci": [{"country_num": 7, "country_code": "RU",
        "lange": {"en_name": "Old Entry", "cn_name": "Old Entry"}}]}})"));
    QFile::setPermissions(cachePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ReadOther);
    auto form = makeForm();
    EXPECT_EQ(items(box(form.get())), QStringList{QStringLiteral("Old Entry")});
    refresh(form.get())->click();
    EXPECT_FALSE(refresh(form.get())->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return refresh(form.get())->isEnabled(); }));
    EXPECT_EQ(items(box(form.get())),
              (QStringList{QStringLiteral("China"), QStringLiteral("united Kingdom"), QStringLiteral("United States")}));
    EXPECT_EQ(tips(form.get()), QString());
    ASSERT_TRUE(QFile::exists(cachePath()));
    EXPECT_EQ(QFileInfo(cachePath()).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    const QorvCountry uk = box(form.get())->itemData(1).value<QorvCountry>();
    EXPECT_EQ(uk.countryNum, 44);
    EXPECT_EQ(uk.countryCode, QStringLiteral("GB"));

    peer->cloud->clearRecords();
    auto next = makeForm();
    EXPECT_EQ(items(box(next.get())), items(box(form.get())));
    EXPECT_TRUE(refresh(next.get())->isEnabled());
    EXPECT_TRUE(peer->cloud->requests().empty());
}

TEST_F(PlatformLogin, RefreshFailuresKeepTheFile)
{
    struct Row {
        const char *name;
        int result;  // scripted; 0: see below
        int delayMs;
        bool unreachable;
        const char *tip;
    };
    const Row rows[] = {
        {"too many", 30, 0, false, "Too Many Requests"},
        {"network", 0, 0, true, "Network Error"},
        {"no answer in time", 0, 6000, false, "Query Region Timeout"},
        {"other result", 7, 0, false, "Query Region Failed (7)"},
    };
    const QByteArray cached = countryListText();
    writeCache(cached);
    const std::string reachable = peer->cloud->baseUrl();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RouteScript script;
        if (row.result != 0) {
            script.result = row.result;
        }
        script.delayMs = row.delayMs;
        peer->cloud->scriptOnce("countrylist", script);
        useSettings({{"cloud_default_url",
                      row.unreachable ? "https://127.0.0.1:" + std::to_string(closedPort()) : reachable}});

        auto form = makeForm();
        ASSERT_EQ(box(form.get())->count(), 3);
        refresh(form.get())->click();
        EXPECT_EQ(box(form.get())->count(), 0);
        ASSERT_TRUE(waitUntil([&] { return refresh(form.get())->isEnabled(); }));
        EXPECT_EQ(tips(form.get()), QString::fromLatin1(row.tip));
        EXPECT_EQ(box(form.get())->count(), 0);
        EXPECT_EQ(logintest::readAll(cachePath()), cached);
        peer->cloud->clearScripts();
    }
}

TEST_F(PlatformLogin, ChecksBeforeAnyRequest)
{
    QByteArray json = countryListText();
    json.replace(R"("ci": [)", R"("ci": [{"country_code": "", "country_num": 999,
        "lange": {"cn_idx": "", "cn_name": "无", "en_idx": "", "en_name": "Nowhere"}},)");
    writeCache(json);
    struct Row {
        const char *name;
        const char *region;  // chosen item
        const char *typed;   // then typed into the box, when given
        const char *account;
        const char *password;
        const char *tip;
    };
    const Row rows[] = {
        {"region unknown", "China", "Atlantis", kPhone, kPhonePassword, "Region Invalid"},
        {"no country code", "Nowhere", nullptr, kPhone, kPhonePassword, "Region Invalid"},
        {"account empty", "China", nullptr, "", kPhonePassword, "Username Password Empty!"},
        {"password empty", "China", nullptr, kPhone, "", "Username Password Empty!"},
        {"password of five", "China", nullptr, kPhone, "12345", "Password Length: 6-12 Characters"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto form = makeForm();
        choose(form.get(), QString::fromUtf8(row.region));
        if (row.typed) {
            box(form.get())->setEditText(QString::fromUtf8(row.typed));
        }
        fill(form.get(), QString::fromLatin1(row.account), QString::fromLatin1(row.password));
        login(form.get())->click();
        EXPECT_EQ(tips(form.get()), QString::fromLatin1(row.tip));
        EXPECT_TRUE(login(form.get())->isEnabled());
    }
    EXPECT_TRUE(peer->cloud->requests().empty());

    auto form = makeForm();
    auto *password = child<QLineEdit>(form.get(), "lEditPassword");
    EXPECT_EQ(password->maxLength(), 12);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>(form.get(), "lEditUserName")->maxLength(), 32);
    choose(form.get(), QStringLiteral("China"));
    EXPECT_EQ(child<QLineEdit>(form.get(), "lEditUserName")->placeholderText(), QStringLiteral("Phone Number"));
    choose(form.get(), QStringLiteral("United States"));
    EXPECT_EQ(child<QLineEdit>(form.get(), "lEditUserName")->placeholderText(), QStringLiteral("Email"));
}

TEST_F(PlatformLogin, LoginSendsTheAccountByRegionAndStoresTheRow)
{
    writeCache(countryListText());
    struct Row {
        const char *name;
        const char *region;
        const char *typed;
        const char *account;
        const char *password;
        const char *member;  // how the account was sent
        int country;
    };
    const Row rows[] = {
        {"phone, region typed in other case", "China", "CHINA", kPhone, kPhonePassword, "mobile", 86},
        {"e-mail", "United States", nullptr, kMail, kMailPassword, "email", 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        peer->cloud->clearRecords();
        AppData::LoginMethod = 0;
        ThreadWarnings warnings;
        ostrel_test::SignalRecorder heard(AppEvent::Instance());
        FrmLogin window(db.get(), appDir.path());
        QWidget *form = window.platformLogin();
        choose(form, QString::fromLatin1(row.region));
        if (row.typed) {
            box(form)->setEditText(QString::fromLatin1(row.typed));
        }
        fill(form, QString::fromLatin1(row.account), QString::fromLatin1(row.password));
        loginAndWait(form, heard);
        ASSERT_TRUE(waitUntil([&] { return window.result() == QDialog::Accepted; })) << tips(form).toStdString();
        EXPECT_EQ(AppData::LoginMethod.load(), 1);
        EXPECT_FALSE(login(form)->isEnabled());
        EXPECT_EQ(tips(form), QString());
        EXPECT_EQ(heard.of("sig_loginAccepted").back().args, QVariantList{1});

        const auto sent = loginRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NE(member(sent.front(), row.member), "<absent>");
        EXPECT_EQ(member(sent.front(), "country_code"), std::to_string(row.country));

        PlatformUser stored;
        for (const PlatformUser &user : db->queryPlatformUsers()) {
            if (user.UserName == QString::fromLatin1(row.account)) {
                stored = user;
            }
        }
        EXPECT_EQ(stored.UserName, QString::fromLatin1(row.account));
        EXPECT_EQ(stored.Password, QString());  // not remembered
        EXPECT_EQ(stored.LoginReq.md5Pwd,
                  QString::fromStdString(fake_cloud::FakeCloud::doubleMd5(row.password)));
        EXPECT_EQ(stored.LoginReq.countryCode, QString::number(row.country));
        EXPECT_FALSE(stored.LoginRsp.accessToken.isEmpty());
        EXPECT_EQ(stored.Region.CountryNum, row.country);
        EXPECT_EQ(stored.Region.ApiGwUrl, QStringLiteral("127.0.0.1"));
        EXPECT_FALSE(stored.LastLoginTime.isEmpty());
        EXPECT_EQ(AppData::platformUser().UserName, stored.UserName);
        EXPECT_TRUE(warnings.seen().isEmpty()) << warnings.seen().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(rawRow("PlatformLoginTable", stored.UserName)[QStringLiteral("Password")].indexOf(
                        QString::fromLatin1(row.password)) < 0);

        FrmVerifyPwd verify;
        child<QLineEdit>(&verify, "lEditVerifyPassword")->setText(QStringLiteral("wrong-pass"));
        child<QPushButton>(&verify, "btnOK")->click();
        EXPECT_EQ(tips(&verify), QStringLiteral("Verify Password Error!"));
        child<QLineEdit>(&verify, "lEditVerifyPassword")->setText(QString::fromLatin1(row.password));
        child<QPushButton>(&verify, "btnOK")->click();
        EXPECT_EQ(verify.result(), QDialog::Accepted);
    }
}

TEST_F(PlatformLogin, EnterOnThePlatformTabLogsInThere)
{
    writeCache(countryListText());
    ostrel_test::SignalRecorder heard(AppEvent::Instance());
    FrmLogin window(db.get(), appDir.path());
    window.show();
    window.tabs()->setCurrentIndex(1);
    QWidget *form = window.platformLogin();
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    EXPECT_TRUE(login(form)->isDefault());
    choose(form, QStringLiteral("China"));
    fill(form, QString::fromLatin1(kPhone), QString::fromLatin1(kPhonePassword));
    auto *password = child<QLineEdit>(form, "lEditPassword");
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return window.result() == QDialog::Accepted; })) << tips(form).toStdString();
    ASSERT_EQ(heard.count("sig_loginAccepted"), 1);
    EXPECT_EQ(heard.of("sig_loginAccepted").front().args, QVariantList{1});
}

TEST_F(PlatformLogin, RememberedPasswordIsKeptAndFilledAgain)
{
    writeCache(countryListText());
    ostrel_test::SignalRecorder heard(AppEvent::Instance());
    auto form = makeForm();
    choose(form.get(), QStringLiteral("China"));
    fill(form.get(), QString::fromLatin1(kPhone), QString::fromLatin1(kPhonePassword));
    child<QCheckBox>(form.get(), "cbRememb")->setChecked(true);
    loginAndWait(form.get(), heard);
    ASSERT_EQ(heard.count("sig_loginAccepted"), 1) << tips(form.get()).toStdString();
    const PlatformUser stored = db->queryPlatformUsers().value(0);
    EXPECT_EQ(stored.Password, QString::fromLatin1(kPhonePassword));
    EXPECT_TRUE(stored.Rememb);
    EXPECT_FALSE(stored.AutoLogin);

    auto next = makeForm();
    next->setUser(stored);
    EXPECT_EQ(child<QLineEdit>(next.get(), "lEditUserName")->text(), QString::fromLatin1(kPhone));
    EXPECT_EQ(child<QLineEdit>(next.get(), "lEditPassword")->text(), QString::fromLatin1(kPhonePassword));
    EXPECT_EQ(box(next.get())->currentText(), QStringLiteral("China"));
}

TEST_F(PlatformLogin, WithoutEntryForTheCountryTheLastDefaultIsUsed)
{
    writeCache(countryListText());
    // No entry for 86; two defaults, the last one counts; a plain entry of
    // another country is passed over.
    peer->cloud->setDomains({{1, 1, "US", "127.0.0.1", kIot, kGlbs},
                             {0, 55, "BR", "127.0.0.9", kIot, kGlbs},
                             {1, 44, "GB", "127.0.0.1", kIot, kGlbs}});
    ostrel_test::SignalRecorder heard(AppEvent::Instance());
    auto form = makeForm();
    choose(form.get(), QStringLiteral("China"));
    fill(form.get(), QString::fromLatin1(kMail), QString::fromLatin1(kMailPassword));
    loginAndWait(form.get(), heard);
    ASSERT_EQ(heard.count("sig_loginAccepted"), 1) << tips(form.get()).toStdString();
    const auto sent = loginRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(member(sent.front(), "country_code"), "44");
    EXPECT_NE(member(sent.front(), "email"), "<absent>");
    EXPECT_EQ(member(sent.front(), "mobile"), "<absent>");
    EXPECT_EQ(db->queryPlatformUsers().value(0).Region.CountryNum, 44);
    EXPECT_EQ(AppData::platformUser().Region.CountryNum, 44);
}

TEST_F(PlatformLogin, ErrorTableRowByRow)
{
    writeCache(countryListText());
    struct Row {
        const char *route;
        int result;
        int delayMs;
        const char *tip;
    };
    const Row rows[] = {
        {"login", 30, 0, "Too Many Requests"},
        {"login", 150, 0, "Authentication Mismatch"},
        {"login", 201, 0, "Incorrect Password"},
        {"login", 806, 0, "Account Locked"},
        {"login", 807, 0, "Account Disabled"},
        {"login", 808, 0, "Invalid Credentials"},
        {"login", 816, 0, "User Not Found"},
        {"login", 821, 0, "Phone Mismatch"},
        {"login", 1101, 0, "Password Length: 6-12 Characters"},
        {"login", 1103, 0, "User Limit Exceeded"},
        {"login", 7, 0, "Login Failed (7)"},
        {"login", 0, 6000, "Login Timeout"},
        {"getcountrydomain", 30, 0, "Too Many Requests"},
        {"getcountrydomain", 12, 0, "Login Failed (12)"},
    };
    auto form = makeForm();
    choose(form.get(), QStringLiteral("China"));
    fill(form.get(), QString::fromLatin1(kPhone), QString::fromLatin1(kPhonePassword));
    ostrel_test::SignalRecorder heard(AppEvent::Instance());
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.route) + " " + row.tip);
        RouteScript script;
        if (row.result != 0) {
            script.result = row.result;
        }
        script.delayMs = row.delayMs;
        peer->cloud->scriptOnce(row.route, script);
        loginAndWait(form.get(), heard);
        EXPECT_EQ(tips(form.get()), QString::fromLatin1(row.tip));
        EXPECT_TRUE(login(form.get())->isEnabled());
        peer->cloud->clearScripts();
    }
    // The gateway's port closed: the login itself cannot be sent.
    useSettings({{"cloud_port", std::to_string(closedPort())}});
    loginAndWait(form.get(), heard);
    EXPECT_EQ(tips(form.get()), QStringLiteral("Network Error"));
    EXPECT_EQ(heard.count("sig_loginAccepted"), 0);
    EXPECT_TRUE(db->queryPlatformUsers().isEmpty());
}

TEST_F(PlatformLogin, ServiceAddressesOutsideTheRulesAreRefused)
{
    writeCache(countryListText());
    logintest::CloudPeer other("127.0.0.2", peer->cloud->port());
    struct Row {
        const char *name;
        std::string apiGw, iotGw, glbs;
    };
    const Row rows[] = {
        {"scheme", "https://127.0.0.1", kIot, kGlbs},
        {"port", "127.0.0.1:6443", kIot, kGlbs},
        {"path", "127.0.0.1/v3", kIot, kGlbs},
        {"host not allowed", "127.0.0.2", kIot, kGlbs},
        {"iot gateway not https", "127.0.0.1", "wss://127.0.0.1/iot", kGlbs},
        {"directory not https", "127.0.0.1", kIot, "http://127.0.0.1/glbs"},
        {"directory elsewhere", "127.0.0.1", kIot, "https://127.0.0.2/glbs"},
        {"no iot gateway", "127.0.0.1", "", kGlbs},
    };
    useSettings({{"cloud_allowed_hosts", " 127.0.0.1 ,localhost"}});
    auto form = makeForm();
    choose(form.get(), QStringLiteral("China"));
    fill(form.get(), QString::fromLatin1(kPhone), QString::fromLatin1(kPhonePassword));
    ostrel_test::SignalRecorder heard(AppEvent::Instance());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        peer->cloud->setDomains({{0, 86, "CN", row.apiGw, row.iotGw, row.glbs}});
        loginAndWait(form.get(), heard);
        EXPECT_EQ(tips(form.get()), QStringLiteral("Region Invalid"));
        EXPECT_EQ(AppData::platformUser().Region.ApiGwUrl, QString());
    }
    EXPECT_EQ(heard.count("sig_loginAccepted"), 0);
    EXPECT_TRUE(loginRequests().empty());
    EXPECT_TRUE(other.cloud->requests().empty());
}

TEST_F(PlatformLogin, StoredFlagsDecideWhichTabLogsInByItself)
{
    writeCache(countryListText());
    PlatformUser account;
    account.UserName = QString::fromLatin1(kPhone);
    account.Password = QString::fromLatin1(kPhonePassword);
    account.AutoLogin = true;
    account.Others.RemembAutoLogin = true;
    account.Rememb = true;
    account.Region = {86, QStringLiteral("127.0.0.1"), QString::fromStdString(kIot), QString::fromStdString(kGlbs)};
    AppData::setPlatformUser(account);

    {
        // The local user's flags win: its tab stays and logs in.
        LocalUser admin = AppData::localUser();
        admin.AutoLogin = admin.Rememb = admin.Others.RemembAutoLogin = true;
        AppData::setLocalUser(admin);
        FrmLogin window(db.get(), appDir.path());
        EXPECT_EQ(window.tabs()->currentWidget(), static_cast<QWidget *>(window.localLogin()));
        EXPECT_FALSE(child<QTimer>(window.platformLogin(), "autoLoginTimer")->isActive());
        ASSERT_TRUE(waitUntil([&] { return window.result() == QDialog::Accepted; }));
        EXPECT_EQ(AppData::LoginMethod.load(), 0);
        admin = AppData::localUser();
        admin.AutoLogin = false;
        AppData::setLocalUser(admin);
    }
    EXPECT_TRUE(peer->cloud->requests().empty());

    FrmLogin window(db.get(), appDir.path());
    EXPECT_EQ(window.tabs()->currentWidget(), static_cast<QWidget *>(window.platformLogin()));
    EXPECT_EQ(box(window.platformLogin())->currentText(), QStringLiteral("China"));
    ASSERT_TRUE(waitUntil([&] { return window.result() == QDialog::Accepted; })) << tips(window.platformLogin()).toStdString();
    EXPECT_EQ(AppData::LoginMethod.load(), 1);
    EXPECT_EQ(loginRequests().size(), 1u);
    EXPECT_TRUE(peer->cloud->requests("getcountrydomain").empty());  // the stored addresses were reused
    EXPECT_TRUE(db->queryPlatformUsers().value(0).AutoLogin);
}

TEST_F(PlatformLogin, ChineseNamesFollowChineseCollation)
{
    AppData::Language = 0;
    writeCache(QByteArrayLiteral(R"({"body": {"total": 3, "ci": [
        {"country_num": 86, "country_code": "CN", "lange": {"cn_name": "中国", "en_name": "China", "cn_idx": "Z", "en_idx": "C"}},
        {"country_num": 54, "country_code": "AR", "lange": {"cn_name": "阿根廷", "en_name": "Argentina", "cn_idx": "A", "en_idx": "A"}},
        {"country_num": 55, "country_code": "BR", "lange": {"cn_name": "巴西", "en_name": "Brazil", "cn_idx": "B", "en_idx": "B"}}]}})"));
    auto form = makeForm();
    EXPECT_EQ(items(box(form.get())),
              (QStringList{QStringLiteral("阿根廷"), QStringLiteral("巴西"), QStringLiteral("中国")}));
}

}  // namespace
