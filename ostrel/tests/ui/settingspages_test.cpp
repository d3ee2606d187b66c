// The system settings page and its primary, path, time and alarm pages on a
// real per-user database: navigation by login method, what each page shows
// and saves, the notices a save sends, the start-at-logon entry, the folder
// choice through Qt's file dialog, the links handed to the desktop, writes
// that fail, the Chinese texts, and screenshots on Xvfb.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include "app/appevent.h"
#include "settings_testing.h"
#include "support/boxanswerer.h"
#include "support/signalrecorder.h"
#include "support/urlcatcher.h"
#include "tarvlog/captureappender.h"
#include "testgui/xvfbchild.h"
#include "testvolumes/testvolumes.h"
#include "ui/settings/frmabout.h"
#include "ui/settings/frmalarmconfig.h"
#include "ui/settings/frmconfig.h"
#include "ui/settings/frmpathconfig.h"
#include "ui/settings/frmprimaryconfig.h"
#include "ui/settings/frmtimeconfig.h"

// The client's translations are a resource of its static library: pulled in
// by name, from outside any namespace.
static void loadClientLanguages()
{
    // The macro declares the resource's initializer function and calls it. Inside a namespace that
    // declaration would name another function and the program would not link. Without the call the
    // linker may leave the library's resource object out, and ":/language/zh_CN.qm" would not be
    // found.
    Q_INIT_RESOURCE(ostrel_language);
}

namespace {

using ostrel_test::Box;
using ostrel_test::BoxAnswerer;
using ostrel_test::SignalRecorder;
using settingstest::child;

// Marks a process as the screenshot child: the Screenshots test passes it in the child's
// environment and DISABLED_ShowAndShootEveryPage checks for it, so both have to use this one
// constant.
const char kXvfbChild[] = "settingspages_xvfb";

// The answer given to each box, whatever its title or text. The tests judge the boxes afterwards
// from the recorded list, so a warning is answered just like a success notice.
int yes(const Box &)
{
    return int(QMessageBox::Yes);
}

// Clicks `button` with a box answerer running; the boxes that came up.
std::vector<Box> clickAnswering(QAbstractButton *button)
{
    // The answerer has to exist before the click, because click() runs the page's slot at once and
    // any box comes up inside that call. The recorded boxes are copied out before the answerer is
    // destroyed on return.
    BoxAnswerer answerer(yes);
    button->click();
    return answerer.boxes;
}

// True for exactly one box with the English success texts. The size is tested first, so an empty
// list gives false and boxes[0] is not read. With a translator installed the texts differ, so the
// Chinese test compares its own strings.
bool isSuccess(const std::vector<Box> &boxes)
{
    return boxes.size() == 1 && boxes[0].title == QStringLiteral("Confirm") && boxes[0].text == QStringLiteral("Save Success");
}

// Adds nothing to the shared fixture but gives the suite its name. That name is also spelled out
// in the strings that start the two DISABLED_ cases in a child process, so renaming the class
// means changing those strings too.
class SettingsPages : public settingstest::SettingsFixture
{
};

// ---- the settings page ----

TEST_F(SettingsPages, NavigationFollowsTheLoginMethod)
{
    // One login method with the object names and texts of the buttons it should show, in order.
    struct Case {
        int method;
        QStringList names;
        QStringList texts;
    };
    const QStringList names{QStringLiteral("btnPrimaryConfig"), QStringLiteral("btnPathConfig"),
                            QStringLiteral("btnTimeConfig"), QStringLiteral("btnAlarmConfig")};
    const QStringList texts{QStringLiteral("Primary Config"), QStringLiteral("Path Config"),
                            QStringLiteral("Time Config"), QStringLiteral("Alarm Config")};
    // Method 0 has all four pages. Method 1 has no alarm page: mid(0, 3) keeps the entries 0, 1
    // and 2 and drops "btnAlarmConfig".
    for (const Case &c : {Case{0, names, texts}, Case{1, names.mid(0, 3), texts.mid(0, 3)}}) {
        SCOPED_TRACE(c.method);
        // Set before the page is built, and a new page is built in each pass, because the buttons
        // and the stack are examined right after construction.
        AppData::LoginMethod = c.method;
        FrmConfig page;
        auto *left = child<QWidget>(&page, "widgetLeft");
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left->property("form").toString(), QStringLiteral("subNav"));
        EXPECT_EQ(left->minimumWidth(), 160);
        EXPECT_EQ(left->maximumWidth(), 160);
        // findChildren lists the buttons in the order of the widget's children. The rest of the
        // test relies on that order matching the stack: button i has to open page i.
        const QList<QToolButton *> buttons = left->findChildren<QToolButton *>();
        QStringList seenNames;
        QStringList seenTexts;
        for (QToolButton *button : buttons) {
            seenNames << button->objectName();
            seenTexts << button->text();
            EXPECT_EQ(button->property("class").toString(), QStringLiteral("navigation"));
            EXPECT_TRUE(button->isCheckable());
            EXPECT_FALSE(button->icon().isNull());
        }
        EXPECT_EQ(seenNames, c.names);
        EXPECT_EQ(seenTexts, c.texts);
        auto *stack = child<QStackedWidget>(&page, "stackedWidget");
        // Stops the test on a wrong count, because the checks that follow pair the buttons with
        // the stack's pages by index.
        ASSERT_EQ(stack->count(), c.names.size());
        EXPECT_NE(qobject_cast<FrmPrimaryConfig *>(stack->widget(0)), nullptr);
        EXPECT_NE(qobject_cast<FrmPathConfig *>(stack->widget(1)), nullptr);
        EXPECT_NE(qobject_cast<FrmTimeConfig *>(stack->widget(2)), nullptr);
        // Both sides are booleans. With method 1 the count is 3, the left side is false and so is
        // c.method == 0; with method 0 the fourth widget must exist and be the alarm page.
        EXPECT_EQ(stack->count() == 4 && qobject_cast<FrmAlarmConfig *>(stack->widget(3)) != nullptr, c.method == 0);
        for (int i = 0; i < stack->count(); ++i) {
            EXPECT_EQ(stack->widget(i)->property("form").toString(), QStringLiteral("context"));
        }
        // The first button is clicked at the start; each click shows its page
        // and checks only its button.
        EXPECT_EQ(stack->currentIndex(), 0);
        EXPECT_TRUE(buttons[0]->isChecked());
        // Runs backwards because page 0 is current at the start. With four pages the clicks go 3,
        // 2, 1, 0, so each one has to change the current page; starting at 0 would prove nothing
        // for the first click.
        for (int i = buttons.size() - 1; i >= 0; --i) {
            buttons[i]->click();
            EXPECT_EQ(stack->currentIndex(), i);
            for (int j = 0; j < buttons.size(); ++j) {
                EXPECT_EQ(buttons[j]->isChecked(), i == j) << i << " " << j;
            }
        }
    }
}

// Covers all three ways a text reaches the user: labels on the pages, the message box of a save,
// and the about window, where a number is put into a translated text.
TEST_F(SettingsPages, ChineseTextsOfThePagesTheSaveBoxAndAbout)
{
    loadClientLanguages();
    QTranslator chinese;  // removes itself from the application when it goes
    ASSERT_TRUE(chinese.load(QStringLiteral(":/language/zh_CN.qm")));
    // Installed before the first page is built, so texts that are looked up during construction
    // already come out in Chinese.
    QCoreApplication::installTranslator(&chinese);
    FrmConfig page;
    QStringList navigation;
    for (QToolButton *button : child<QWidget>(&page, "widgetLeft")->findChildren<QToolButton *>()) {
        navigation << button->text();
    }
    // All four names are expected although the case sets no login method, so it depends on
    // LoginMethod being 0 when it begins.
    EXPECT_EQ(navigation, (QStringList{QStringLiteral("基本配置"), QStringLiteral("路径配置"),
                                       QStringLiteral("时间配置"), QStringLiteral("报警配置")}));
    auto *stack = child<QStackedWidget>(&page, "stackedWidget");
    const struct {
        int page;
        const char *label;
        QString text;
    } labels[] = {
        {0, "label", QStringLiteral("开机启动")},
        {1, "label_2", QStringLiteral("抓图保存路径")},
        {2, "labRotation", QStringLiteral("轮巡间隔")},
        {2, "label_11", QStringLiteral("允许的最大时间误差")},
        {3, "label_2", QStringLiteral("报警弹窗")},
    };
    // The search starts at the single stack page and not at the window, since object names repeat:
    // "label_2" is the snapshot path label on page 1 and the popup label on page 3.
    for (const auto &c : labels) {
        auto *label = child<QLabel>(stack->widget(c.page), c.label);
        ASSERT_NE(label, nullptr) << c.label;
        EXPECT_EQ(label->text(), c.text) << c.label;
    }
    EXPECT_EQ(child<QComboBox>(stack->widget(0), "comboTipsPos")->itemText(1), QStringLiteral("右上"));
    EXPECT_EQ(child<QPushButton>(stack->widget(3), "btnSave")->text(), QStringLiteral("保存"));
    const std::vector<Box> boxes = clickAnswering(child<QPushButton>(stack->widget(3), "btnSave"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("确认"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("保存成功"));

    AppData::VersionText = QStringLiteral("V2.1.0.7");
    FrmAbout about;
    EXPECT_EQ(child<QLabel>(&about, "labVersion")->text(), QStringLiteral("版本 : 2.1.0.7"));
    EXPECT_EQ(child<QLabel>(&about, "labOSSL")->text(), QStringLiteral("开源软件许可"));
}

// ---- primary page ----

TEST_F(SettingsPages, PrimaryRowsAndTheirTexts)
{
    FrmPrimaryConfig page;
    // Object names of one row's three widgets, plus the English text of its label.
    struct Row {
        const char *label;
        const char *text;
        const char *control;
        const char *note;
    };
    const Row rows[] = {
        {"labelAutoSrch", "Auto Search Device", "cbAutoSearch", "labelTipAutoSrch"},
        {"labelBC", "Enable Broadcast Search", "cbEnableBC", "labelTipsBC"},
        {"label_5", "Enable Hardware Acceleration", "cbHardAcc", "label_2"},
        {"label_3", "Auto Check Upgrade", "cbCheckUpgrade", "label_6"},
        {"labelIPCUpdate", "Auto Check IPC Upgrade", "cbCheckIPCUpgrade", "labelTipsIPCUpdate"},
        {"labelNetSegAdapt", "Network Segment Adaption", "cbNetworkAdaption", "labelTipsNetSegAdapt"},
        {"label", "Run On Startup", "cbRunOnStartup", "label_4"},
        {"label_13", "Video Preview Status Position", "comboTipsPos", "label_14"},
    };
    // For the control and the note this loop checks just that they exist. The wording of two
    // notes, one for a restart and one for an immediate effect, is compared below it.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.control);
        auto *label = child<QLabel>(&page, row.label);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromLatin1(row.text));
        ASSERT_NE(child<QWidget>(&page, row.control), nullptr);
        ASSERT_NE(child<QLabel>(&page, row.note), nullptr);
    }
    EXPECT_EQ(child<QLabel>(&page, "labelTipAutoSrch")->text(), QStringLiteral("( Restart to take effect )"));
    EXPECT_EQ(child<QLabel>(&page, "label_4")->text(), QStringLiteral("( Effective immediately )"));
    auto *combo = child<QComboBox>(&page, "comboTipsPos");
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Top Left"));
    EXPECT_EQ(combo->itemText(3), QStringLiteral("Bottom Right"));
    auto *content = child<QWidget>(&page, "widgetPrimary");
    EXPECT_EQ(content->minimumSize(), QSize(200, 320));
    EXPECT_EQ(content->maximumSize(), QSize(1200, 550));
    EXPECT_EQ(content->property("form").toString(), QStringLiteral("context"));
    EXPECT_EQ(child<QPushButton>(&page, "btnSave")->size(), QSize(100, 30));
}

// Guards against a save that compares old and new values and skips the write when the user has
// touched nothing.
TEST_F(SettingsPages, PrimarySaveWithoutChangesStillNotifiesAndWrites)
{
    FrmPrimaryConfig page;
    page.show();
    // The file holds something else: the save must write the record again.
    ASSERT_TRUE(setColumn("StateHintConfig", R"({"HintPosition":3})"));
    // Written after show(), so the page still holds what it read before: position 1 and
    // acceleration off. A skipped save would leave 3 and true in the database, and the checks
    // below would see them.
    ASSERT_TRUE(setColumn("BasicConfig", R"({"EnableHardwareAcc":true})"));
    // Created after the setup, so the count covers just what the click sends.
    SignalRecorder recorder(AppEvent::Instance());
    EXPECT_TRUE(isSuccess(clickAnswering(child<QPushButton>(&page, "btnSave"))));
    ASSERT_EQ(recorder.count("sig_notifyTipsPosition"), 1);
    EXPECT_EQ(recorder.of("sig_notifyTipsPosition")[0].args.value(0).toInt(), 1);
    EXPECT_EQ(column("StateHintConfig").value(QStringLiteral("HintPosition")).toInt(), 1);
    const QJsonObject basic = column("BasicConfig");
    // The argument of toBool is what a missing key yields. It is the opposite of the expected
    // value here and in the next two lines, so a key that was not written fails as surely as a
    // wrong one.
    EXPECT_FALSE(basic.value(QStringLiteral("EnableHardwareAcc")).toBool(true));
    // The record put in above held a single key. Finding this one shows that the save wrote the
    // whole record again and did not merely patch the changed value.
    EXPECT_TRUE(basic.value(QStringLiteral("EnableAutoSearch")).toBool(false));
    EXPECT_TRUE(basic.value(QStringLiteral("AutoCheckIPCUpgrade")).toBool(false));
}

TEST_F(SettingsPages, PrimarySaveTakesTheSwitches)
{
    FrmPrimaryConfig page;
    page.show();
    child<QCheckBox>(&page, "cbAutoSearch")->setChecked(false);
    child<QCheckBox>(&page, "cbEnableBC")->setChecked(true);
    child<QCheckBox>(&page, "cbHardAcc")->setChecked(true);
    child<QCheckBox>(&page, "cbNetworkAdaption")->setChecked(true);
    // Index and stored position are the same number: choosing entry 2 must give 2 in the notice,
    // in the database and in the configuration in memory.
    child<QComboBox>(&page, "comboTipsPos")->setCurrentIndex(2);
    SignalRecorder recorder(AppEvent::Instance());
    EXPECT_TRUE(isSuccess(clickAnswering(child<QPushButton>(&page, "btnSave"))));
    ASSERT_EQ(recorder.count("sig_notifyTipsPosition"), 1);
    EXPECT_EQ(recorder.of("sig_notifyTipsPosition")[0].args.value(0).toInt(), 2);
    const QJsonObject basic = column("BasicConfig");
    EXPECT_FALSE(basic.value(QStringLiteral("EnableAutoSearch")).toBool(true));
    EXPECT_TRUE(basic.value(QStringLiteral("EnableBCSearch")).toBool());
    EXPECT_TRUE(basic.value(QStringLiteral("EnableHardwareAcc")).toBool());
    EXPECT_TRUE(basic.value(QStringLiteral("EnableNetworkAdaption")).toBool());
    EXPECT_EQ(column("StateHintConfig").value(QStringLiteral("HintPosition")).toInt(), 2);
    // The copy in memory has to follow the save as well, since other code reads the settings
    // through AppData and not from the database.
    EXPECT_EQ(AppData::systemConfig().stateHint.HintPosition, 2);

    // Unsaved edits are dropped at the next show.
    child<QCheckBox>(&page, "cbHardAcc")->setChecked(false);
    page.hide();
    page.show();
    // The save above stored true and the edit to false was not saved, so showing the page again
    // has to load true back into the box.
    EXPECT_TRUE(child<QCheckBox>(&page, "cbHardAcc")->isChecked());
}

// The combo box has the indexes 0 to 3. A stored position outside them must fall back to 1, which
// is also what a new user gets, rather than leave the box without a selection.
TEST_F(SettingsPages, TipsPositionOutsideTheCornersShowsTopRight)
{
    {
        FrmPrimaryConfig fresh;
        EXPECT_EQ(child<QComboBox>(&fresh, "comboTipsPos")->currentIndex(), 1);  // a new user
    }
    const struct {
        int stored;
        // 4 is the first value past the end and -1 the one before the start; both show 1, as does
        // 9. The order 0, 3, 2 before them makes the shown index move, so a page that never
        // reloads is noticed.
        int shown;
    } cases[] = {{0, 0}, {3, 3}, {2, 2}, {9, 1}, {4, 1}, {-1, 1}};
    FrmPrimaryConfig page;
    for (const auto &c : cases) {
        SystemConfig config = AppData::systemConfig();
        config.stateHint.HintPosition = c.stored;
        store(config);
        // The same page serves all cases and reloads when it is shown. A widget that is already
        // visible gets no show event from show(), so it has to be hidden first.
        page.hide();
        page.show();
        EXPECT_EQ(child<QComboBox>(&page, "comboTipsPos")->currentIndex(), c.shown) << c.stored;
    }
}

// The switch has no stored value to compare with: the presence of the autostart file is its state,
// so the test checks the file after each save and the box after each show.
TEST_F(SettingsPages, RunOnStartupIsTheAutostartEntry)
{
    FrmPrimaryConfig page;
    page.show();
    auto *run = child<QCheckBox>(&page, "cbRunOnStartup");
    auto *save = child<QPushButton>(&page, "btnSave");
    EXPECT_FALSE(run->isChecked());

    run->setChecked(true);
    EXPECT_TRUE(isSuccess(clickAnswering(save)));
    ASSERT_TRUE(QFile::exists(autostartEntry()));
    QFile entry(autostartEntry());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // The line breaks on both sides make this match a whole line, and the leading one also demands
    // that some line stands before it.
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    // The program path must stand in double quotes, otherwise a path with a space would be split
    // into a command and its arguments.
    EXPECT_TRUE(text.contains("\nExec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"\n")) << text.data();

    // The switch shows the file at every show, whoever made or removed it.
    page.hide();
    // Turned off while the page is hidden, so that the checked box seen next must come from the
    // file and cannot be left over from the click above.
    run->setChecked(false);
    page.show();
    EXPECT_TRUE(run->isChecked());
    ASSERT_TRUE(QFile::remove(autostartEntry()));
    page.hide();
    page.show();
    EXPECT_FALSE(run->isChecked());

    // Sets the entry again so that the other direction can be tested: saving with the switch off
    // has to remove the file, not just leave it unused.
    run->setChecked(true);
    clickAnswering(save);
    ASSERT_TRUE(QFile::exists(autostartEntry()));
    page.hide();
    page.show();
    run->setChecked(false);
    EXPECT_TRUE(isSuccess(clickAnswering(save)));
    EXPECT_FALSE(QFile::exists(autostartEntry()));
}

// With method 1 some rows are hidden. Their controls still exist and can hold other values, so a
// save must take those settings from the stored configuration and not from the widgets.
TEST_F(SettingsPages, PlatformLoginHidesRowsAndKeepsTheirValues)
{
    SystemConfig stored = AppData::systemConfig();
    stored.basic.EnableAutoSearch = false;
    stored.basic.EnableBCSearch = true;
    stored.basic.AutoCheckIPCUpgrade = false;
    stored.basic.EnableNetworkAdaption = true;
    // In order: enabled, interval 77 and permitted error 33. These are unusual numbers, so they
    // can be told apart below from the 500 typed into the hidden box.
    stored.syncTime = {true, 77, 33};
    store(stored);
    AppData::LoginMethod = 1;

    FrmPrimaryConfig primary;
    primary.show();
    const std::vector<std::pair<const char *, bool>> parts{
        {"labelAutoSrch", false}, {"cbAutoSearch", false},   {"labelTipAutoSrch", false}, {"cbEnableBC", false},
        {"labelTipsBC", false},   {"label_5", true},         {"cbHardAcc", true},         {"cbCheckUpgrade", true},
        {"labelIPCUpdate", false}, {"cbCheckIPCUpgrade", false}, {"labelTipsNetSegAdapt", false},
        {"cbNetworkAdaption", false}, {"cbRunOnStartup", true}, {"comboTipsPos", true}, {"label_14", true}};
    // isVisible() is true just when the widget and all its parents are shown, which is why the
    // page is shown before this loop.
    for (const auto &[name, shown] : parts) {
        EXPECT_EQ(child<QWidget>(&primary, name)->isVisible(), shown) << name;
    }
    // With fewer rows the content may shrink further: its minimum height is 200 here against 320
    // with method 0.
    EXPECT_EQ(child<QWidget>(&primary, "widgetPrimary")->minimumHeight(), 200);
    // Hidden switches turned behind the user's back are not saved.
    for (const char *name : {"cbAutoSearch", "cbEnableBC", "cbCheckIPCUpgrade", "cbNetworkAdaption"}) {
        // toggle() flips each hidden box whatever it shows, so a save that read the widgets would
        // store the reverse of what was set up, for example EnableAutoSearch true instead of
        // false.
        child<QCheckBox>(&primary, name)->toggle();
    }
    // One visible switch is changed too. Finding it stored proves that the save really wrote the
    // record, so the unchanged hidden values are not just the result of no write at all.
    child<QCheckBox>(&primary, "cbHardAcc")->setChecked(true);
    EXPECT_TRUE(isSuccess(clickAnswering(child<QPushButton>(&primary, "btnSave"))));
    const QJsonObject basic = column("BasicConfig");
    EXPECT_FALSE(basic.value(QStringLiteral("EnableAutoSearch")).toBool(true));
    EXPECT_TRUE(basic.value(QStringLiteral("EnableBCSearch")).toBool());
    EXPECT_FALSE(basic.value(QStringLiteral("AutoCheckIPCUpgrade")).toBool(true));
    EXPECT_TRUE(basic.value(QStringLiteral("EnableNetworkAdaption")).toBool());
    EXPECT_TRUE(basic.value(QStringLiteral("EnableHardwareAcc")).toBool());

    FrmTimeConfig time;
    time.show();
    EXPECT_TRUE(child<QGroupBox>(&time, "groupBox_2")->isVisible());
    EXPECT_FALSE(child<QGroupBox>(&time, "groupBoxSyncTime")->isVisible());
    // The sync group is hidden, so neither this false nor the 500 below may be saved: the record
    // keeps true, 77 and 33.
    child<QCheckBox>(&time, "cbSyncSysTime")->setChecked(false);
    child<QSpinBox>(&time, "spinBoxSyncInterval")->setValue(500);
    SignalRecorder recorder(AppEvent::Instance());
    EXPECT_TRUE(isSuccess(clickAnswering(child<QPushButton>(&time, "btnSave"))));
    const QJsonObject sync = column("SyncTimeConfig");
    EXPECT_TRUE(sync.value(QStringLiteral("Enable")).toBool());
    EXPECT_EQ(sync.value(QStringLiteral("Interval")).toInt(), 77);
    EXPECT_EQ(sync.value(QStringLiteral("ErrorPermitted")).toInt(), 33);
    ASSERT_EQ(recorder.count("sig_syncSystemTime"), 1);
    // The notice is still sent, and it carries the stored true, not the false in the hidden box.
    EXPECT_TRUE(recorder.of("sig_syncSystemTime")[0].args.value(0).toBool());
}

// ---- time page ----

TEST_F(SettingsPages, TimeBoxesKeepTheirRanges)
{
    FrmTimeConfig page;
    // The limits of each spin box, both ends included.
    const struct {
        const char *box;
        int min;
        int max;
    } ranges[] = {{"spinBoxRotaInterval", 5, 3600},  {"spinBoxReconInterval", 5, 300}, {"spinBoxSaveInterval", 15, 60},
                  {"spinBoxSyncInterval", 2, 86400}, {"spinBoxErrorPermitted", 2, 300}};
    for (const auto &r : ranges) {
        SCOPED_TRACE(r.box);
        auto *box = child<QSpinBox>(&page, r.box);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->alignment(), Qt::AlignCenter);
        // Tries each edge from outside and on it. For the patrol interval 4 becomes 5, 5 stays, a
        // step down from 5 stays 5 and does not wrap round to 3600, and 3601 becomes 3600.
        box->setValue(r.min - 1);
        EXPECT_EQ(box->value(), r.min);
        box->setValue(r.min);
        EXPECT_EQ(box->value(), r.min);
        box->stepBy(-1);
        EXPECT_EQ(box->value(), r.min);
        box->setValue(r.max + 1);
        EXPECT_EQ(box->value(), r.max);
    }
    // Typed in: 4 s of patrol does not stand, 5 s does.
    auto *patrol = child<QSpinBox>(&page, "spinBoxRotaInterval");
    // Typing differs from setValue: a text below the minimum is not raised to it, and the box
    // returns to its previous value. So "4" ends at 3600, the value set before typing, while "5"
    // is accepted.
    for (const auto &[typed, kept] : std::vector<std::pair<const char *, int>>{{"4", 3600}, {"5", 5}}) {
        patrol->setValue(3600);
        // Selects the old text so that the typed digit replaces it; otherwise the digit would be
        // added to 3600.
        patrol->selectAll();
        QTest::keyClicks(patrol, QString::fromLatin1(typed));
        // Makes the box evaluate its text now, as it would on losing the focus or on Enter,
        // neither of which happens here.
        patrol->interpretText();
        EXPECT_EQ(patrol->value(), kept) << typed;
    }
    EXPECT_EQ(child<QLabel>(&page, "labTipRotation")->text(), QStringLiteral("(5 - 3600) Second"));
    EXPECT_EQ(child<QLabel>(&page, "label_11")->text(), QStringLiteral("Maximun time error permitted"));
    EXPECT_EQ(child<QGroupBox>(&page, "groupBoxSyncTime")->title(), QStringLiteral("Synchronization System Time"));
}

TEST_F(SettingsPages, TimeShowsStoredValuesClamped)
{
    SystemConfig config = AppData::systemConfig();
    config.time = {3, 301, 61};
    config.syncTime = {true, 100000, 1};
    store(config);
    FrmTimeConfig page;
    page.show();
    EXPECT_EQ(child<QSpinBox>(&page, "spinBoxRotaInterval")->value(), 5);
    EXPECT_EQ(child<QSpinBox>(&page, "spinBoxReconInterval")->value(), 300);
    EXPECT_EQ(child<QSpinBox>(&page, "spinBoxSaveInterval")->value(), 60);
    EXPECT_EQ(child<QSpinBox>(&page, "spinBoxSyncInterval")->value(), 86400);
    EXPECT_EQ(child<QSpinBox>(&page, "spinBoxErrorPermitted")->value(), 2);
    EXPECT_TRUE(child<QCheckBox>(&page, "cbSyncSysTime")->isChecked());
}

// The two notices follow different rules. The record interval is announced when the saved value
// differs from the one before, the time synchronization at each save.
TEST_F(SettingsPages, TimeSaveNotifiesIntervalChangesOnce)
{
    FrmTimeConfig page;
    page.show();
    child<QSpinBox>(&page, "spinBoxRotaInterval")->setValue(20);
    child<QSpinBox>(&page, "spinBoxReconInterval")->setValue(30);
    child<QSpinBox>(&page, "spinBoxSaveInterval")->setValue(40);
    child<QCheckBox>(&page, "cbSyncSysTime")->setChecked(true);
    child<QSpinBox>(&page, "spinBoxSyncInterval")->setValue(86400);
    child<QSpinBox>(&page, "spinBoxErrorPermitted")->setValue(9);
    SignalRecorder recorder(AppEvent::Instance());
    auto *save = child<QPushButton>(&page, "btnSave");
    EXPECT_TRUE(isSuccess(clickAnswering(save)));
    // The second save changes nothing: the interval is 40 both before and after, so this click
    // should add just one sig_syncSystemTime.
    EXPECT_TRUE(isSuccess(clickAnswering(save)));
    std::vector<QByteArray> order;
    for (const auto &e : recorder.emissions()) {
        order.push_back(e.signal);
    }
    // The whole list is compared, so it also proves that changing the patrol and reconnect
    // intervals sends no signal of this object.
    EXPECT_EQ(order, (std::vector<QByteArray>{"sig_recordIntervalChanged", "sig_syncSystemTime", "sig_syncSystemTime"}));
    EXPECT_EQ(recorder.of("sig_recordIntervalChanged")[0].args.value(0).toInt(), 40);
    EXPECT_TRUE(recorder.of("sig_syncSystemTime")[1].args.value(0).toBool());
    const QJsonObject time = column("TimeConfig");
    EXPECT_EQ(time.value(QStringLiteral("PatrolInterval")).toInt(), 20);
    EXPECT_EQ(time.value(QStringLiteral("ReconnectInterval")).toInt(), 30);
    EXPECT_EQ(time.value(QStringLiteral("SaveInterval")).toInt(), 40);
    const QJsonObject sync = column("SyncTimeConfig");
    EXPECT_TRUE(sync.value(QStringLiteral("Enable")).toBool());
    EXPECT_EQ(sync.value(QStringLiteral("Interval")).toInt(), 86400);
    EXPECT_EQ(sync.value(QStringLiteral("ErrorPermitted")).toInt(), 9);
}

// ---- alarm page ----

TEST_F(SettingsPages, AlarmSaveSendsBothNoticesInOrder)
{
    FrmAlarmConfig page;
    page.show();
    EXPECT_EQ(child<QLabel>(&page, "label")->text(), QStringLiteral("Show Alarm Status "));
    EXPECT_EQ(child<QGroupBox>(&page, "groupBoxBox")->title(), QStringLiteral("Alarm Config"));
    EXPECT_TRUE(child<QCheckBox>(&page, "cbAlarmStatus")->isChecked());  // the defaults
    EXPECT_FALSE(child<QCheckBox>(&page, "cbAlarmPopup")->isChecked());
    // The last two rows are equal on purpose: the third save changes nothing and must still send
    // both notices.
    const struct {
        bool status;
        bool popup;
    } cases[] = {{false, true}, {true, false}, {true, false}};
    for (const auto &c : cases) {
        page.hide();
        page.show();
        child<QCheckBox>(&page, "cbAlarmStatus")->setChecked(c.status);
        child<QCheckBox>(&page, "cbAlarmPopup")->setChecked(c.popup);
        // A new recorder in each pass starts empty, so exactly two emissions are expected every
        // time and their positions 0 and 1 give the order.
        SignalRecorder recorder(AppEvent::Instance());
        EXPECT_TRUE(isSuccess(clickAnswering(child<QPushButton>(&page, "btnSave"))));
        const auto emissions = recorder.emissions();
        ASSERT_EQ(emissions.size(), 2u);
        EXPECT_EQ(emissions[0].signal, QByteArray("sig_notifyAlarmTipsEnabed"));
        EXPECT_EQ(emissions[0].args.value(0).toBool(), c.status);
        EXPECT_EQ(emissions[1].signal, QByteArray("sig_notifyAlarmPopup"));
        EXPECT_EQ(emissions[1].args.value(0).toBool(), c.popup);
        const QJsonObject others = column("OthersConfig");
        EXPECT_EQ(others.value(QStringLiteral("ShowAlarmHint")).toBool(), c.status);
        EXPECT_EQ(others.value(QStringLiteral("AlarmPopup")).toBool(), c.popup);
    }
}

// ---- path page ----

TEST_F(SettingsPages, ChosenFolderIsStoredAtOnceWithoutAMessage)
{
    // Holds characters with a meaning in URLs. The path must be stored as it stands: if it were
    // decoded on the way, "%41" would turn into "A", and "#" or "?" could cut the rest off.
    const QString record = home.filePath(QStringLiteral("rec #1 %41 ?x"));
    const QString snapshot = home.filePath(QStringLiteral("snap 100%"));
    ASSERT_TRUE(QDir().mkpath(record));
    ASSERT_TRUE(QDir().mkpath(snapshot));
    SystemConfig config = AppData::systemConfig();
    // Both paths start at an existing folder that differs from the two choices, so each row below
    // can show which path changed and which did not.
    config.path.RecordPath = home.path();
    config.path.SnapshotPath = home.path();
    store(config);
    FrmPathConfig page;
    page.show();
    EXPECT_TRUE(child<QLineEdit>(&page, "lEditVideoSavePath")->isReadOnly());
    EXPECT_EQ(child<QPushButton>(&page, "btnVideoSavePath")->property("class").toString(), QStringLiteral("folderconfig"));
    EXPECT_EQ(child<QPushButton>(&page, "btnBrowseSnapPath")->property("class").toString(), QStringLiteral("folderscan"));
    EXPECT_EQ(child<QPushButton>(&page, "btnSnapSavePath")->toolTip(), QStringLiteral("Set Snapshot Path"));

    // One use of a folder button, with the dialog's expected caption and the state of both paths
    // afterwards.
    struct Case {
        const char *button;
        const char *field;
        QString chosen;  // empty cancels
        QString caption;
        QString expectRecord;
        QString expectSnapshot;
    };
    // The rows build on each other and must keep their order: each one's expected paths include
    // what the rows before it chose. For example, the third row cancels the snapshot choice and
    // still expects the record folder from the second.
    const Case cases[] = {
        {"btnVideoSavePath", "lEditVideoSavePath", QString(), QStringLiteral("Record Path"), home.path(), home.path()},
        {"btnVideoSavePath", "lEditVideoSavePath", record, QStringLiteral("Record Path"), record, home.path()},
        {"btnSnapSavePath", "lEditSnapSavePath", QString(), QStringLiteral("Snapshot Path"), record, home.path()},
        {"btnSnapSavePath", "lEditSnapSavePath", snapshot, QStringLiteral("Snapshot Path"), record, snapshot},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        QString startedIn;
        // The callback stands in for the user in the file dialog and returns the folder to pick.
        BoxAnswerer answerer(yes, [&](QFileDialog *dialog) {
            startedIn = dialog->directory().absolutePath();
            return c.chosen;
        });
        child<QPushButton>(&page, c.button)->click();
        ASSERT_EQ(answerer.fileDialogs.size(), 1u);
        EXPECT_EQ(answerer.fileDialogs[0], c.caption);
        // Choosing a folder is the save itself on this page, and a successful one must not bring
        // up a message box.
        EXPECT_TRUE(answerer.boxes.empty());
        const QJsonObject path = column("PathConfig");
        EXPECT_EQ(path.value(QStringLiteral("RecordPath")).toString(), c.expectRecord);
        EXPECT_EQ(path.value(QStringLiteral("SnapshotPath")).toString(), c.expectSnapshot);
        EXPECT_EQ(AppData::systemConfig().path.RecordPath, c.expectRecord);
        EXPECT_EQ(child<QLineEdit>(&page, "lEditVideoSavePath")->text(), c.expectRecord);
        EXPECT_EQ(child<QLineEdit>(&page, "lEditSnapSavePath")->text(), c.expectSnapshot);
    }
}

TEST_F(SettingsPages, OpenButtonsHandTheDesktopTheStoredFolder)
{
    FrmPathConfig page;
    page.show();
    // A path wrongly parsed as a URL text would change: in "/tmp/a b/c%20d#e?f" the "%20" would
    // become a space and "#e?f" a fragment. Nothing here creates these folders, so the link must
    // be handed over without a check that they exist.
    for (const QString &folder : {QStringLiteral("/tmp/rec #1"), QStringLiteral("/tmp/50% off"),
                                  QStringLiteral("/tmp/what?/snap"), QStringLiteral("/tmp/a b/c%20d#e?f"),
                                  QStringLiteral("/tmp/gone for good")}) {
        SCOPED_TRACE(folder.toStdString());
        SystemConfig config = AppData::systemConfig();
        config.path.RecordPath = folder;
        config.path.SnapshotPath = folder + QStringLiteral("/snap");
        // The page is not shown again after this, so the buttons have to read the current
        // configuration when clicked and not the text their fields loaded earlier.
        store(config);
        // Takes the place of the desktop for file links while it lives. One is made in each pass,
        // so its list holds just the two clicks below.
        ostrel_test::UrlCatcher catcher(QStringLiteral("file"));
        child<QPushButton>(&page, "btnBrowseVideoPath")->click();
        child<QPushButton>(&page, "btnBrowseSnapPath")->click();
        ASSERT_EQ(catcher.urls.size(), 2);
        EXPECT_TRUE(catcher.urls[0].isLocalFile());
        EXPECT_EQ(catcher.urls[0].toLocalFile(), folder);
        EXPECT_EQ(catcher.urls[1].toLocalFile(), folder + QStringLiteral("/snap"));
        EXPECT_FALSE(catcher.urls[0].toString().startsWith(QStringLiteral("file:////")));
    }
}

// ---- writes that fail ----

// Runs inside tmpfs volumes: "db" holds the database, "cfg" the user's
// configuration folder; each is made read-only in turn.
TEST_F(SettingsPages, DISABLED_ReadOnlyFolders)
{
    // Stops at once outside the prepared volumes, because the case goes on to mount folders
    // read-only. The DISABLED_ prefix keeps it out of ordinary runs; SettingsPagesOnVolumes starts
    // it by name.
    ASSERT_TRUE(testvolumes::inside());
    // Closes the fixture's database first, so that the one opened next, on the volume, is the one
    // the pages write to.
    UserDBV2::Instance()->close();
    openDatabase(testvolumes::volume(QStringLiteral("db")) + QStringLiteral("/user.db"));
    const QString cfg = testvolumes::volume(QStringLiteral("cfg"));
    qputenv("XDG_CONFIG_HOME", cfg.toUtf8());
    // Binds the folder onto itself to make it a mount of its own, then remounts just that mount
    // read-only. Permission bits would not do, since they do not stop root. The second command
    // runs only if the first returned 0.
    auto readOnly = [](const QString &folder) {
        return QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder}) == 0 &&
               QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), folder}) == 0;
    };

    // An autostart folder that cannot be written is not reported; the next
    // show tells the truth.
    ASSERT_TRUE(readOnly(cfg));
    FrmPrimaryConfig primary;
    primary.show();
    child<QCheckBox>(&primary, "cbRunOnStartup")->setChecked(true);
    {
        // Captures the log for this one click: the save reports success to the user, so the log
        // line is the sole trace of the failed autostart entry.
        ScopedLogCapture log{{QStringLiteral("main")}};
        EXPECT_TRUE(isSuccess(clickAnswering(child<QPushButton>(&primary, "btnSave"))));
        EXPECT_EQ(log->count(QStringLiteral("start at logon not set")), 1);
    }
    EXPECT_FALSE(QFile::exists(cfg + QStringLiteral("/autostart/Ostrel_StartupTask.desktop")));
    primary.hide();
    primary.show();
    // The box was checked when saved, but the file does not exist, so the reload has to clear it.
    EXPECT_FALSE(child<QCheckBox>(&primary, "cbRunOnStartup")->isChecked());

    // A database that can no longer be written: every page warns and the
    // new values stay in memory.
    ASSERT_TRUE(readOnly(testvolumes::volume(QStringLiteral("db"))));
    // The counterpart of isSuccess: exactly one box, with the warning's title and text. The size
    // is tested first here as well.
    auto failed = [](const std::vector<Box> &boxes) {
        return boxes.size() == 1 && boxes[0].title == QStringLiteral("Alert") &&
               boxes[0].text == QStringLiteral("Save Failed!");
    };
    child<QCheckBox>(&primary, "cbHardAcc")->setChecked(true);
    EXPECT_TRUE(failed(clickAnswering(child<QPushButton>(&primary, "btnSave"))));
    // The write failed, yet the value read from memory is the new one, so the running program
    // works with it although the database still holds the old one.
    EXPECT_TRUE(AppData::systemConfig().basic.EnableHardwareAcc);

    FrmTimeConfig time;
    time.show();
    child<QSpinBox>(&time, "spinBoxRotaInterval")->setValue(99);
    EXPECT_TRUE(failed(clickAnswering(child<QPushButton>(&time, "btnSave"))));
    EXPECT_EQ(AppData::systemConfig().time.PatrolInterval, 99);

    FrmAlarmConfig alarm;
    alarm.show();
    child<QCheckBox>(&alarm, "cbAlarmPopup")->setChecked(true);
    EXPECT_TRUE(failed(clickAnswering(child<QPushButton>(&alarm, "btnSave"))));
    EXPECT_TRUE(AppData::systemConfig().others.AlarmPopup);

    FrmPathConfig path;
    path.show();
    const QString folder = testvolumes::base();
    BoxAnswerer answerer(yes, [&](QFileDialog *) { return folder; });
    // The path page has no save button, so its failed write has to be reported from the folder
    // button's own click.
    child<QPushButton>(&path, "btnVideoSavePath")->click();
    ASSERT_EQ(answerer.fileDialogs.size(), 1u);
    EXPECT_TRUE(failed(answerer.boxes));
    EXPECT_EQ(AppData::systemConfig().path.RecordPath, folder);
    // After the failure the field must agree with the configuration in memory and show the new
    // folder, not go back to the old one.
    EXPECT_EQ(child<QLineEdit>(&path, "lEditVideoSavePath")->text(), folder);
    // Leaves no database file open on the volume when the case ends.
    UserDBV2::Instance()->close();
}

TEST(SettingsPagesOnVolumes, ReadOnlyFolders)
{
    // Runs the disabled case on two volumes. Their names must match the "db" and "cfg" that the
    // case asks for, and the last argument must be its full name, prefix included.
    testvolumes::expectCasePasses({QStringLiteral("db=16M"), QStringLiteral("cfg=4M")},
                                  QStringLiteral("SettingsPages.DISABLED_ReadOnlyFolders"));
}

// ---- screenshots ----

TEST_F(SettingsPages, DISABLED_ShowAndShootEveryPage)
{
    // Refuses to run unless the Screenshots test started the process, since the case needs the
    // display and the output folder set up there.
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    FrmConfig page;
    // Fits the 1280x800 screen the parent asks for, and gives the width of 1200 that the parent
    // later demands of each picture.
    page.resize(1200, 700);
    auto *stack = child<QStackedWidget>(&page, "stackedWidget");
    const QList<QToolButton *> buttons = child<QWidget>(&page, "widgetLeft")->findChildren<QToolButton *>();
    // The names below are paired with the buttons by index, so all four pages must be there; with
    // login method 1 there would be three.
    ASSERT_EQ(buttons.size(), 4);
    const char *names[] = {"settings_primary.png", "settings_path.png", "settings_time.png", "settings_alarm.png"};
    for (int i = 0; i < 4; ++i) {
        buttons[i]->click();
        ASSERT_EQ(stack->currentIndex(), i);
        const QImage shot = helpertest::showAndGrab(&page);
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(helpertest::screenshotPath(QString::fromLatin1(names[i]))));
        // The page's save button (the path page has none) lies inside the shot.
        if (auto *save = stack->currentWidget()->findChild<QPushButton *>(QStringLiteral("btnSave"))) {
            // Converts the button's corner from its own coordinates to the page's, so that the
            // rectangle can be compared with the grabbed area. contains() needs the whole button
            // inside, so one cut off at an edge fails.
            const QRect where(save->mapTo(&page, QPoint(0, 0)), save->size());
            EXPECT_TRUE(page.rect().contains(where)) << names[i];
        }
    }
}

TEST(SettingsPagesOnXvfb, Screenshots)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    // A machine without xvfb-run skips the test instead of failing it.
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    }
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    for (const char *name : {"settings_primary.png", "settings_path.png", "settings_time.png", "settings_alarm.png"}) {
        // Removes pictures from an earlier run, so that the check at the end cannot pass on old
        // files when the child writes none.
        QFile::remove(shots + QLatin1Char('/') + QLatin1String(name));
    }
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 1280x800x24"),
        helpertest::selfChildCommand(QStringLiteral("SettingsPages.DISABLED_ShowAndShootEveryPage")),
        helpertest::xvfbChildEnvironment(kXvfbChild, shots), 120000);
    ASSERT_TRUE(helpertest::passedOneTest(child)) << child.output.toStdString();
    for (const char *name : {"settings_primary.png", "settings_path.png", "settings_time.png", "settings_alarm.png"}) {
        // A file that is missing or cannot be read gives a null image with width 0, so this one
        // comparison covers existence, format and size.
        EXPECT_GE(QImage(shots + QLatin1Char('/') + QLatin1String(name)).width(), 1200) << name;
    }
}

}  // namespace
