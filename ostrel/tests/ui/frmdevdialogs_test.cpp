// The add and edit overlays of the device manager page and the group
// chooser's shell: the checks in order, what reaches the hub, the built-in
// accounts that never enter a widget, and the shell's result and lifetime.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "devdialogs_testing.h"
#include "ipaddress.h"
#include "ipc/ipcevent.h"
#include "support/capturedlog.h"
#include "support/echotoggle.h"
#include "support/signalrecorder.h"
#include "ui/frmdevmgr/devaddinfo.h"
#include "ui/frmdevmgr/frmadddevice.h"
#include "ui/frmdevmgr/frmclass.h"
#include "ui/frmdevmgr/frmdevedit.h"
#include "ui/frmdevmgr/frmselectgroup.h"
#include "ui/frmvideosystem/frmmismatch.h"

namespace {

using devdialogs::child;
using ostrel_test::DeviceFields;
using ostrel_test::SignalRecorder;

// child() records a failure for an unknown name but still returns null, and the result is used at
// once, so the label has to exist in the overlay passed in.
QString tipsOf(QWidget *overlay)
{
    return child<QLabel>(overlay, "labTips")->text();
}

void click(QWidget *overlay, const char *button)
{
    child<QPushButton>(overlay, button)->click();
}

// Every text field of the overlay, the address editor's parts included.
void expectNoBuiltInSecret(QWidget *overlay)
{
    for (QLineEdit *edit : overlay->findChildren<QLineEdit *>()) {
        EXPECT_NE(edit->text(), devdialogs::kDefaultPassword) << edit->objectName().toStdString();
        EXPECT_NE(edit->text(), devdialogs::kFactoryPassword) << edit->objectName().toStdString();
    }
}

// The add overlay as the page opens it, with a name and an address typed.
void openWith(FrmAddDevice &overlay, const QString &name, const QString &ip)
{
    // The reset has to come first: it empties the name and the address, and would wipe what is
    // typed below.
    overlay.resetFields();
    overlay.show();
    child<QLineEdit>(&overlay, "lEditDevName")->setText(name);
    child<IPAddress>(&overlay, "widgetIP")->setIP(ip);
}

class DeviceOverlays : public devdialogs::DeviceTablesFixture
{
protected:
    // The base goes first because it creates the application, the accounts and the groups. The log
    // is emptied after that, so messages from the set-up do not count in a test.
    void SetUp() override
    {
        DeviceTablesFixture::SetUp();
        capturedLog()->clear();
    }
};

// ---- add overlay ----

TEST_F(DeviceOverlays, AddChecksInOrder)
{
    // One device goes in each of two tables, as the check for an address in use must look through
    // both.
    add(DEV_LIST_ADDED, DeviceFields{QStringLiteral("SN-A1"), QStringLiteral("192.168.1.30"), {}});
    add(DEV_LIST_MANUAL, DeviceFields{QStringLiteral("SN-M1"), QStringLiteral("192.168.1.31"), {}});
    struct Row {
        const char *name;
        QString devName;
        QString ip;
        bool editPassword;  // typed "x" and erased again
        const char *tip;
    };
    // Each tip belongs to the first check that fails. The address ending in .40 belongs to no
    // device, so the "emptied password" row cannot stop at the duplicate check. The name of three
    // spaces counts as a name: it gets past the empty check and ends at the address in use.
    const Row rows[] = {
        {"empty name", "", "192.168.1.40", false, "Please input device name!"},
        {"no address", "Cam", "", false, "Please input available ip address!"},
        {"zero address", "Cam", "0.0.0.0", false, "Please input available ip address!"},
        {"emptied password", "Cam", "192.168.1.40", true, "Please input password!"},
        {"address of an added device", "Cam", "192.168.1.30", false, "Device Already Exists!"},
        {"address of a device added by address", "Cam", "192.168.1.31", false, "Device Already Exists!"},
        {"name of spaces, address in use", "   ", "192.168.1.30", false, "Device Already Exists!"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new overlay for each row, since resetFields() leaves the password field alone and an
        // edit in one row would otherwise reach the next.
        FrmAddDevice overlay;
        SignalRecorder heard(&overlay);
        openWith(overlay, row.devName, row.ip);
        if (row.editPassword) {
            auto *password = child<QLineEdit>(&overlay, "lEditPassword");
            // Typing and erasing leaves the field empty but edited. A field never touched is also
            // empty, yet it stands for the default password and is accepted, so the overlay must
            // tell the two apart.
            QTest::keyClicks(password, QStringLiteral("x"));
            QTest::keyClick(password, Qt::Key_Backspace);
        }
        click(&overlay, "btnOK");
        EXPECT_EQ(tipsOf(&overlay), QString::fromLatin1(row.tip));
        EXPECT_TRUE(overlay.isVisible());
        EXPECT_EQ(heard.count("sig_addDeviceOK"), 0);
    }
}

TEST_F(DeviceOverlays, AddSendsTheDefaultMarkOrTheTypedPassword)
{
    struct Row {
        const char *name;
        QString typed;
        bool defaultAccount;
    };
    // The two ways an address can be added: leaving the password alone sets the default mark and
    // sends an empty password, while typing "Own#1" sends that text without the mark.
    const Row rows[] = {{"untouched field", QString(), true}, {"typed password", QStringLiteral("Own#1"), false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FrmAddDevice overlay;
        SignalRecorder heard(&overlay);
        openWith(overlay, QStringLiteral("Gate"), QStringLiteral("10.0.0.9"));
        child<QComboBox>(&overlay, "comboGroup")->setCurrentText(QStringLiteral("Hall"));
        if (!row.typed.isEmpty()) {
            QTest::keyClicks(child<QLineEdit>(&overlay, "lEditPassword"), row.typed);
        }
        click(&overlay, "btnOK");
        ASSERT_EQ(heard.count("sig_addDeviceOK"), 1);
        // The signal's argument is itself a QVariant and the recorder keeps arguments in a list of
        // QVariants, so two unwrappings are needed to reach the structure.
        const DevAddInfo info = heard.of("sig_addDeviceOK")[0].args.value(0).value<QVariant>().value<DevAddInfo>();
        EXPECT_EQ(info.group, QStringLiteral("Hall"));
        EXPECT_EQ(info.name, QStringLiteral("Gate"));
        EXPECT_EQ(info.ip, QStringLiteral("10.0.0.9"));
        EXPECT_EQ(info.type, QStringLiteral("IPC"));
        EXPECT_EQ(info.userName, AppData::DefaultUserName);
        EXPECT_EQ(info.defaultAccount, row.defaultAccount);
        // For the default account the password travels empty. The real one appears only through
        // resolvedPassword(), so that the structure can be passed on without carrying the built-in
        // secret.
        EXPECT_EQ(info.password, row.typed);
        EXPECT_EQ(info.resolvedPassword(), row.defaultAccount ? devdialogs::kDefaultPassword : row.typed);
        // The type must be registered under this very name, because Qt looks up argument types by
        // name when it queues a signal.
        EXPECT_EQ(QMetaType::type("DevAddInfo"), qMetaTypeId<DevAddInfo>());
        EXPECT_FALSE(overlay.isVisible());
        EXPECT_TRUE(tipsOf(&overlay).isEmpty());
    }
}

TEST_F(DeviceOverlays, AddTipClearedByNameAndPasswordOnly)
{
    FrmAddDevice overlay;
    overlay.show();
    auto *tips = child<QLabel>(&overlay, "labTips");
    // Nothing has been entered, so the empty name raises the tip that the following edits are
    // tried against.
    click(&overlay, "btnOK");
    ASSERT_FALSE(tips->text().isEmpty());
    // A new address leaves the tip standing; the name typed after it is what clears it.
    child<IPAddress>(&overlay, "widgetIP")->setIP(QStringLiteral("10.0.0.1"));
    EXPECT_FALSE(tips->text().isEmpty());
    QTest::keyClicks(child<QLineEdit>(&overlay, "lEditDevName"), QStringLiteral("a"));
    EXPECT_TRUE(tips->text().isEmpty());
    click(&overlay, "btnOK");  // the address is taken by nothing, so it succeeds: set it up to fail
    // The successful OK hid the overlay, so it is shown again. Clearing the name then makes the
    // next OK fail at the first check and gives a new tip for the password field to clear.
    overlay.show();
    child<QLineEdit>(&overlay, "lEditDevName")->clear();
    click(&overlay, "btnOK");
    ASSERT_FALSE(tips->text().isEmpty());
    QTest::keyClicks(child<QLineEdit>(&overlay, "lEditPassword"), QStringLiteral("p"));
    EXPECT_TRUE(tips->text().isEmpty());
}

TEST_F(DeviceOverlays, ResetFieldsKeepsAccountAndType)
{
    FrmAddDevice overlay;
    overlay.show();
    child<QLineEdit>(&overlay, "lEditDevName")->setText(QStringLiteral("Old"));
    child<IPAddress>(&overlay, "widgetIP")->setIP(QStringLiteral("10.1.1.1"));
    QTest::keyClicks(child<QLineEdit>(&overlay, "lEditPassword"), QStringLiteral("kept"));
    // The group list changes while the overlay exists, so the reset has to read it again and not
    // reuse the entries from construction. "New" stands first and is expected as the selection,
    // ahead of "Default".
    AppData::setGroups({GroupPara{QStringLiteral("New"), {}}, GroupPara{QStringLiteral("Default"), {}}});
    overlay.resetFields();
    EXPECT_TRUE(child<QLineEdit>(&overlay, "lEditDevName")->text().isEmpty());
    // Asks whether the content is a valid address and not whether it is an empty string, so the
    // test does not depend on how the editor writes blank parts.
    EXPECT_FALSE(QUIHelper::isIP(child<IPAddress>(&overlay, "widgetIP")->getIP()));
    auto *groups = child<QComboBox>(&overlay, "comboGroup");
    ASSERT_EQ(groups->count(), 2);
    EXPECT_EQ(groups->currentText(), QStringLiteral("New"));
    EXPECT_EQ(child<QLineEdit>(&overlay, "lEditPassword")->text(), QStringLiteral("kept"));
    EXPECT_EQ(child<QLineEdit>(&overlay, "lEditUserName")->text(), AppData::DefaultUserName);
    EXPECT_EQ(child<QComboBox>(&overlay, "comboType")->currentText(), QStringLiteral("IPC"));
}

// ---- password fields of both overlays ----

TEST_F(DeviceOverlays, PasswordFieldsTakeAsciiOnlyAndToggleEcho)
{
    add(DEV_LIST_ADDED, DeviceFields{QStringLiteral("SN-E1"), QStringLiteral("192.168.1.20"), {}});
    FrmAddDevice addOverlay;
    FrmDevEdit editOverlay;
    // The edit overlay is filled from a device, so one has to be in the tables before this call.
    editOverlay.setParam(QStringLiteral("SN-E1"));
    for (QWidget *overlay : {static_cast<QWidget *>(&addOverlay), static_cast<QWidget *>(&editOverlay)}) {
        SCOPED_TRACE(overlay->metaObject()->className());
        overlay->show();
        auto *password = child<QLineEdit>(overlay, "lEditPassword");
        // Emptied so that both overlays start the same, whatever filling from the device put
        // there.
        password->clear();
        // An input method can insert text without ordinary key presses, so it has to be off for
        // the ASCII rule to hold.
        EXPECT_FALSE(password->testAttribute(Qt::WA_InputMethodEnabled));
        QTest::keyClicks(password, QStringLiteral("ab"));
        // Built by hand so that the event carries a non-ASCII letter as its text. The field must
        // drop it and keep "ab".
        QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("\xc3\xa9"));
        QApplication::sendEvent(password, &accented);
        EXPECT_EQ(password->text(), QStringLiteral("ab"));
        // A paste is taken or refused as a whole: this text starts with a plain "c", yet the field
        // stays at "ab" and does not become "abc". The next paste, "c d", is all ASCII including
        // its space and gives "abc d".
        QApplication::clipboard()->setText(QString::fromUtf8("c\xe2\x82\xac"));
        password->paste();
        EXPECT_EQ(password->text(), QStringLiteral("ab"));
        QApplication::clipboard()->setText(QStringLiteral("c d"));
        password->paste();
        EXPECT_EQ(password->text(), QStringLiteral("abc d"));

        // The echo toggle must be the field's sole action, which also makes taking the first one
        // below correct.
        ASSERT_EQ(password->actions().size(), 1);
        ostrel_test::expectEchoToggles(password, password->actions().at(0));
    }
}

TEST_F(DeviceOverlays, BuiltInPasswordsNeverEnterAWidget)
{
    // One device uses the default account and the other the factory test account, the two cases in
    // which the stored password must stay out of the form.
    add(DEV_LIST_ADDED, DeviceFields{QStringLiteral("SN-D1"), QStringLiteral("192.168.1.50"), {}, QStringLiteral("Default"),
                                     AppData::DefaultUserName, devdialogs::kDefaultPassword});
    add(DEV_LIST_ADDED, DeviceFields{QStringLiteral("SN-F1"), QStringLiteral("192.168.1.51"), {}, QStringLiteral("Default"),
                                     devdialogs::kFactoryUser, devdialogs::kFactoryPassword});
    FrmAddDevice addOverlay;
    addOverlay.resetFields();
    expectNoBuiltInSecret(&addOverlay);
    auto *addPassword = child<QLineEdit>(&addOverlay, "lEditPassword");
    EXPECT_TRUE(addPassword->text().isEmpty());
    EXPECT_EQ(addPassword->placeholderText(), QStringLiteral("Default password"));
    EXPECT_TRUE(child<QLineEdit>(&addOverlay, "lEditUserName")->isReadOnly());

    // One overlay serves both serials, so the second fill also has to leave nothing behind from
    // the first.
    FrmDevEdit editOverlay;
    for (const char *sn : {"SN-D1", "SN-F1"}) {
        SCOPED_TRACE(sn);
        editOverlay.setParam(QString::fromLatin1(sn));
        expectNoBuiltInSecret(&editOverlay);
        // For the factory device too the form names the default user. The empty password and its
        // placeholder stand in for the stored secret.
        EXPECT_EQ(child<QLineEdit>(&editOverlay, "lEditUserName")->text(), AppData::DefaultUserName);
        EXPECT_TRUE(child<QLineEdit>(&editOverlay, "lEditPassword")->text().isEmpty());
        EXPECT_EQ(child<QLineEdit>(&editOverlay, "lEditPassword")->placeholderText(), QStringLiteral("Default password"));
    }
}

// ---- edit overlay ----

class EditOverlay : public DeviceOverlays
{
protected:
    // The base clears the device tables, so the device has to be added after it. The recorder then
    // listens to two senders, the process-wide hub and the overlay.
    void SetUp() override
    {
        DeviceOverlays::SetUp();
        own = add(DEV_LIST_ADDED, DeviceFields{QStringLiteral("SN-O1"), QStringLiteral("192.168.1.60"),
                                               QStringLiteral("Door"), QStringLiteral("Default"), QStringLiteral("op"),
                                               QStringLiteral("Op#123")});
        heard.record(IPCEvent::Instance());
        heard.record(&overlay);
    }

    // The recorder is emptied last, so anything sent while the form is filled or shown does not
    // count as a result of the test's own action.
    void open(const QString &sn)
    {
        overlay.setParam(sn);
        overlay.show();
        heard.clear();
    }

    // The hub signals heard, by name, in order.
    QList<QByteArray> hubSignals() const
    {
        // The recorder also holds the overlay's own signals, so emissions are picked by sender.
        // Comparing the whole list catches a missing signal, an extra one and a wrong order.
        QList<QByteArray> names;
        for (const ostrel_test::Emission &e : heard.emissions()) {
            if (e.sender == IPCEvent::Instance()) {
                names << e.signal;
            }
        }
        return names;
    }

    // The test's handle on the very device in the tables: changes made through it show up at the
    // next open(), and edits made by the overlay can be read back here.
    QSharedPointer<WyvNetDevice> own;
    FrmDevEdit overlay;
    // Declared after the overlay it listens to, so it is destroyed before it.
    SignalRecorder heard;
};

TEST_F(EditOverlay, FillsFromTheDevice)
{
    open(QStringLiteral("SN-O1"));
    EXPECT_EQ(child<QLineEdit>(&overlay, "lEditDevName")->text(), QStringLiteral("Door"));
    EXPECT_EQ(child<QLineEdit>(&overlay, "lEditUserName")->text(), QStringLiteral("op"));
    EXPECT_TRUE(child<QLineEdit>(&overlay, "lEditUserName")->isReadOnly());
    EXPECT_EQ(child<QLineEdit>(&overlay, "lEditPassword")->text(), QStringLiteral("Op#123"));
    EXPECT_EQ(child<QComboBox>(&overlay, "comboGroup")->currentText(), QStringLiteral("Default"));
    // A group that is not in the list must leave the combo box on "Default" and not on a blank
    // entry.
    own->setGroupName(QStringLiteral("Gone"));
    open(QStringLiteral("SN-O1"));
    EXPECT_EQ(child<QComboBox>(&overlay, "comboGroup")->currentText(), QStringLiteral("Default"));
}

TEST_F(EditOverlay, AppliesOnlyWhatChanged)
{
    struct Row {
        const char *name;
        QString devName;   // empty: unchanged
        QString password;  // empty: unchanged
        QList<QByteArray> expected;
    };
    // Each row changes at most one field, and the list of signals must match exactly, so an edit
    // that also reported an unchanged field would fail.
    const Row rows[] = {
        {"nothing", {}, {}, {}},
        {"name only", QStringLiteral("Porch"), {}, {"sig_deviceNameChanged"}},
        {"password only", {}, QStringLiteral("New#9"), {"sig_sendCommand2"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one device and the second renames it to "Porch", so the name is put back
        // before each fill.
        own->setAlias(QStringLiteral("Door"));
        open(QStringLiteral("SN-O1"));
        if (!row.devName.isEmpty()) {
            child<QLineEdit>(&overlay, "lEditDevName")->setText(row.devName);
        }
        if (!row.password.isEmpty()) {
            child<QLineEdit>(&overlay, "lEditPassword")->setText(row.password);
        }
        click(&overlay, "btnOK");
        EXPECT_EQ(hubSignals(), row.expected);
        EXPECT_FALSE(overlay.isVisible());
        // For rows that expect no such signal the loop body does not run. The comparison of the
        // whole list above is what guarantees that the signal is there when it should be.
        for (const ostrel_test::Emission &e : heard.of("sig_sendCommand2")) {
            EXPECT_EQ(e.args.value(0).value<SetupCommand>(), CMD_RESET_CONN_PARAM);
            EXPECT_EQ(e.args.value(1).value<QVariant>().toString(), QStringLiteral("SN-O1"));
            // The user name goes along with the new password although it was not edited, as the
            // command carries both.
            EXPECT_EQ(e.args.value(2).value<QVariant>().toString(), QStringLiteral("op"));
            EXPECT_EQ(e.args.value(3).value<QVariant>().toString(), row.password);
        }
        for (const ostrel_test::Emission &e : heard.of("sig_deviceNameChanged")) {
            EXPECT_EQ(e.args, (QVariantList{QStringLiteral("SN-O1"), row.devName}));
            EXPECT_EQ(own->getAlias(), row.devName);
        }
    }
}

TEST_F(EditOverlay, GroupSwitchIsHeardBeforeTheDeviceMoves)
{
    open(QStringLiteral("SN-O1"));
    QString groupSeen;
    // Both objects live in this thread, so the lambda runs inside the emission. It records which
    // group the device reports at that moment: still "Default", with "Hall" set only afterwards.
    // Listeners can rely on finding the device under its old group.
    QObject::connect(IPCEvent::Instance(), &IPCEvent::sig_switchDevGroup, &overlay,
                     [&](const QString &, const QString &, const QString &) { groupSeen = own->getGroupName(); });
    child<QComboBox>(&overlay, "comboGroup")->setCurrentText(QStringLiteral("Hall"));
    click(&overlay, "btnOK");
    ASSERT_EQ(hubSignals(), QList<QByteArray>{"sig_switchDevGroup"});
    // The arguments are the old group, the new group and the serial, in that order.
    EXPECT_EQ(heard.of("sig_switchDevGroup")[0].args,
              (QVariantList{QStringLiteral("Default"), QStringLiteral("Hall"), QStringLiteral("SN-O1")}));
    EXPECT_EQ(groupSeen, QStringLiteral("Default"));
    EXPECT_EQ(own->getGroupName(), QStringLiteral("Hall"));
}

TEST_F(EditOverlay, FactoryTestAccountIsResetOnlyAfterARealEdit)
{
    auto factory = add(DEV_LIST_ADDED, DeviceFields{QStringLiteral("SN-F2"), QStringLiteral("192.168.1.61"),
                                                    QStringLiteral("Lab"), QStringLiteral("Default"),
                                                    devdialogs::kFactoryUser, devdialogs::kFactoryPassword});
    open(QStringLiteral("SN-F2"));
    // The form shows the default user while the device stores the factory one. That difference
    // alone must not count as an edit, so OK closes the overlay and sends nothing.
    click(&overlay, "btnOK");
    EXPECT_TRUE(hubSignals().isEmpty());
    EXPECT_FALSE(overlay.isVisible());

    open(QStringLiteral("SN-F2"));
    auto *password = child<QLineEdit>(&overlay, "lEditPassword");
    // Once touched, an empty password no longer means "unchanged" and is refused. The overlay
    // stays open, and the next typing continues in the same field.
    QTest::keyClicks(password, QStringLiteral("x"));
    QTest::keyClick(password, Qt::Key_Backspace);
    click(&overlay, "btnOK");
    EXPECT_EQ(tipsOf(&overlay), QStringLiteral("Password Is Empty!"));
    EXPECT_TRUE(hubSignals().isEmpty());

    QTest::keyClicks(password, QStringLiteral("Mine#4"));
    click(&overlay, "btnOK");
    ASSERT_EQ(heard.count("sig_sendCommand2"), 1);
    const auto args = heard.of("sig_sendCommand2")[0].args;
    // The command carries the default user name together with the typed password, so a real edit
    // moves the device off the factory test account.
    EXPECT_EQ(args.value(2).value<QVariant>().toString(), AppData::DefaultUserName);
    EXPECT_EQ(args.value(3).value<QVariant>().toString(), QStringLiteral("Mine#4"));
}

TEST_F(EditOverlay, EmptyFieldTipsInOrder)
{
    struct Row {
        const char *name;
        bool clearName, clearUser, clearPassword;
        const char *tip;
    };
    // Each row clears one field fewer than the row before, so the tips show the order of the
    // checks: name, then user, then password.
    const Row rows[] = {
        {"all empty", true, true, true, "Device Name Is Empty!"},
        {"user and password empty", false, true, true, "User Name Is Empty!"},
        {"password empty", false, false, true, "Password Is Empty!"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Filling again from the device restores the fields cleared in the previous round as well
        // as the "y" typed at its end.
        open(QStringLiteral("SN-O1"));
        if (row.clearName) {
            child<QLineEdit>(&overlay, "lEditDevName")->clear();
        }
        if (row.clearUser) {
            child<QLineEdit>(&overlay, "lEditUserName")->clear();
        }
        if (row.clearPassword) {
            child<QLineEdit>(&overlay, "lEditPassword")->clear();
        }
        click(&overlay, "btnOK");
        EXPECT_EQ(tipsOf(&overlay), QString::fromLatin1(row.tip));
        EXPECT_TRUE(overlay.isVisible());
        EXPECT_TRUE(hubSignals().isEmpty());
        child<QLineEdit>(&overlay, "lEditDevName")->setText(QStringLiteral("y"));
        EXPECT_TRUE(tipsOf(&overlay).isEmpty());
    }
}

TEST_F(EditOverlay, RemovedSerialForgetsThePreviousDevice)
{
    open(QStringLiteral("SN-O1"));
    // The overlay still holds the first device when it is given a serial that is not in the
    // tables. It has to empty the fields and also drop the earlier serial, or the OK below would
    // rename the wrong device.
    overlay.setParam(QStringLiteral("SN-GONE"));
    for (const char *name : {"lEditDevName", "lEditUserName", "lEditPassword"}) {
        EXPECT_TRUE(child<QLineEdit>(&overlay, name)->text().isEmpty()) << name;
    }
    child<QLineEdit>(&overlay, "lEditDevName")->setText(QStringLiteral("Renamed"));
    heard.clear();
    // Emptied right before the click, so the counts that follow belong to OK and not to the failed
    // fill.
    capturedLog()->clear();
    click(&overlay, "btnOK");
    EXPECT_TRUE(hubSignals().isEmpty());
    EXPECT_EQ(own->getAlias(), QStringLiteral("Door"));
    EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmdvedt)")), 1);
    EXPECT_EQ(capturedLog()->count(QStringLiteral(" null")), 1);

    // The device itself removed after filling: OK logs its serial.
    open(QStringLiteral("SN-O1"));
    // The device goes after the form was filled, so OK has to find that out for itself. The
    // fixture's pointer still keeps the object alive, which means the failure comes from its
    // absence in the tables.
    IPCHelper::removeAddedDevice(QStringLiteral("SN-O1"));
    capturedLog()->clear();
    click(&overlay, "btnOK");
    EXPECT_EQ(capturedLog()->count(QStringLiteral(" SN-O1 null")), 1);
    EXPECT_TRUE(hubSignals().isEmpty());
    EXPECT_TRUE(overlay.isVisible());
}

// ---- the shell ----

TEST_F(DeviceOverlays, SelectGroupShellReturnsTheChoice)
{
    QWidget parent;
    // The parent is not shown. Its geometry is set so that the centring has a known target.
    parent.setGeometry(100, 100, 900, 700);
    struct Row {
        const char *name;
        const char *button;
        int result;
    };
    for (const Row &row : {Row{"accepted", "btnOK", QDialog::Accepted}, Row{"cancelled", "btnCancel", QDialog::Rejected}}) {
        SCOPED_TRACE(row.name);
        // Made on the heap so that the test can delete it and then see whether the form inside
        // went with it.
        auto *shell = new FrmClass<FrmSelectGroup>(&parent);
        QPointer<FrmSelectGroup> form = shell->form;
        ASSERT_TRUE(form);
        EXPECT_TRUE(shell->isAncestorOf(form));
        EXPECT_EQ(form->property("form").toString(), QStringLiteral("context"));
        // Centred up to the rounding of odd sizes.
        EXPECT_LE((shell->geometry().center() - parent.geometry().center()).manhattanLength(), 2);
        auto *groups = child<QComboBox>(form, "comboBoxGroup");
        ASSERT_EQ(groups->count(), 2);
        groups->setCurrentText(QStringLiteral("Hall"));
        // exec() blocks until the dialog ends, so the click is queued beforehand and runs in the
        // dialog's own event loop.
        QTimer::singleShot(0, form, [&] { child<QPushButton>(form, row.button)->click(); });
        const int result = shell->exec();
        EXPECT_EQ(result, row.result);
        // The choice is read from the form after exec() has returned but before the shell is
        // deleted, which is the order a caller has to keep, as the form does not outlive the
        // shell.
        if (result == QDialog::Accepted) {
            EXPECT_EQ(form->groupName(), QStringLiteral("Hall"));
        }
        delete shell;
        EXPECT_TRUE(form.isNull());
    }
}

TEST_F(DeviceOverlays, MismatchShellClosesAcceptedOnTheLink)
{
    FrmClass<FrmMismatch> shell(nullptr);
    // Queued before exec() for the same reason as in the group test. The shell is the timer's
    // context object, so the press cannot run once the shell is gone.
    QTimer::singleShot(0, &shell, [&] {
        QTest::mousePress(child<QLabel>(shell.form, "labelCheckUpgrade"), Qt::LeftButton);
    });
    // The press on the link has to end the shell as accepted, which lets a caller tell it from a
    // dialog that was merely closed.
    EXPECT_EQ(shell.exec(), int(QDialog::Accepted));
}

}  // namespace
