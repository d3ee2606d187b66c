/*
 * Types into an IPAddress editor and sets it from code, then checks its four fields, the composed
 * address, the change signals and the keyboard focus. The fixture puts the editor in an active
 * window with another line edit behind it, so focus can also leave the editor. Typing is checked
 * key by key in a field, while setIP() takes or refuses a whole address. Both report through
 * sig_textChanged, whose argument is the address as it stands at that moment, with empty fields
 * left blank between the dots.
 */
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ipaddress.h"
#include "offscreen_application.h"

namespace {

class IPAddressTest : public ::testing::Test
{
protected:
    // Runs before each test with fresh widgets. A failed ASSERT here makes gtest skip the test
    // body, so the tests can use the field pointers without checking them.
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        editor = new IPAddress(&window);
        // Created and laid out after the editor, which makes it the next stop in the tab order
        // once the last field is left.
        after = new QLineEdit(&window);
        layout->addWidget(editor);
        layout->addWidget(after);
        window.show();
        // QApplication::focusWidget() reports focus in the active window, so the focus tests
        // depend on this activation and on the wait for it.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        for (int i = 0; i < 4; ++i) {
            // The fields are found by object name, txtIP1 to txtIP4 for indexes 0 to 3, so
            // renaming them in the editor breaks every test of this fixture.
            fields[i] = editor->findChild<QLineEdit *>(QStringLiteral("txtIP%1").arg(i + 1));
            ASSERT_NE(fields[i], nullptr);
        }
    }

    QStringList fieldTexts() const
    {
        QStringList texts;
        for (QLineEdit *field : fields)
            texts << field->text();
        return texts;
    }
    // Lists the address carried by each signal in the order of emission, so a comparison checks
    // number, order and content together.
    static QStringList emitted(const QSignalSpy &spy)
    {
        QStringList texts;
        for (const QList<QVariant> &args : spy)
            texts << args.at(0).toString();
        return texts;
    }

    // Parent of the editor and of the line edit, and so their owner: the raw pointers below are
    // valid as long as this member lives.
    QWidget window;
    IPAddress *editor = nullptr;
    QLineEdit *after = nullptr;
    QLineEdit *fields[4] = {};
};

TEST_F(IPAddressTest, LayoutNamesAndSizes)
{
    EXPECT_NE(editor->findChild<QFrame *>(QStringLiteral("frameIP")), nullptr);
    const QList<QLabel *> dots = editor->findChildren<QLabel *>();
    ASSERT_EQ(dots.size(), 3);
    for (QLabel *dot : dots) {
        EXPECT_EQ(dot->text(), QStringLiteral("."));
        EXPECT_EQ(dot->property("form").toString(), QStringLiteral("context"));
    }
    QList<QWidget *> expectedOrder;
    for (QLineEdit *field : fields) {
        EXPECT_EQ(field->property("form").toString(), QStringLiteral("context"));
        EXPECT_EQ(field->alignment(), Qt::AlignCenter);
        expectedOrder << field;
    }
    // The order counts here as well as the content: left to right, as the fields are named.
    EXPECT_EQ(editor->getTabWidgets(), expectedOrder);
    EXPECT_EQ(editor->sizeHint(), QSize(250, 20));
    EXPECT_EQ(editor->minimumSizeHint(), QSize(30, 10));

    // The colours are kept for the caller; no style of the widget's own.
    editor->setBgColor(QStringLiteral("#000000"));
    editor->setBorderColor(QStringLiteral("#FF0000"));
    editor->setBorderRadius(9);
    EXPECT_TRUE(editor->styleSheet().isEmpty());
    for (QLineEdit *field : fields)
        EXPECT_TRUE(field->styleSheet().isEmpty());
}

TEST_F(IPAddressTest, FieldsTakeOnlyNumbersUpTo255)
{
    struct Case {
        const char *typed;
        const char *kept;
    };
    // Input is judged key by key: of 256 the keys 2 and 5 are kept and the 6 is dropped, since 256
    // is over the limit, which leaves 25. A refused key does not stop the ones after it, so 1a2
    // becomes 12. Leading zeros stay as typed.
    const Case cases[] = {
        {"256", "25"}, {"007", "007"}, {"255", "255"}, {"249", "249"}, {"300", "30"},
        {"1000", "100"}, {"1a2", "12"}, {"-1", "1"}, {"0", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        fields[2]->clear();
        QTest::keyClicks(fields[2], QString::fromLatin1(c.typed));
        EXPECT_EQ(fields[2]->text(), QString::fromLatin1(c.kept));
    }
}

TEST_F(IPAddressTest, TypingComposesPartialAddresses)
{
    QSignalSpy spy(editor, &IPAddress::sig_textChanged);
    QTest::keyClicks(fields[0], QStringLiteral("192"));
    QTest::keyClicks(fields[1], QStringLiteral("168"));
    // One signal for each of the six keys, since every one of them changes a field.
    ASSERT_EQ(spy.count(), 6);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("1..."));
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("192.168.."));
    EXPECT_EQ(editor->getIP(), QStringLiteral("192.168.."));
    EXPECT_EQ(editor->property("ip").toString(), QStringLiteral("192.168.."));
}

TEST_F(IPAddressTest, SetIPTakesOnlyCompleteAddresses)
{
    editor->setIP(QStringLiteral("10.0.0.1"));
    QSignalSpy spy(editor, &IPAddress::sig_textChanged);
    // 1.2.3.0004 is refused for its four digits, not for its value. The newline case matters
    // because in many regular expression dialects a closing $ also matches just before a final
    // newline.
    const QStringList refused = {
        QStringLiteral("256.1.1.1"), QStringLiteral("1.2.3"), QStringLiteral("1.2.3.4.5"),
        QString(), QStringLiteral(" 1.2.3.4"), QStringLiteral("1.2.3.4\n"), QStringLiteral("1.2.3.0004"),
        QStringLiteral("1..2.3"), QStringLiteral("a.b.c.d"), QStringLiteral("1.2.3.-4"),
        QString::fromUtf8("\u0661.2.3.4"),  // a digit, but not one a field can hold
    };
    for (const QString &text : refused) {
        SCOPED_TRACE(text.toStdString());
        editor->setIP(text);
        EXPECT_EQ(editor->getIP(), QStringLiteral("10.0.0.1"));
        EXPECT_EQ(fieldTexts(), QStringList({"10", "0", "0", "1"}));
    }
    // A valid address equal to the present one is accepted but changes no field, so the spy still
    // has nothing to show.
    editor->setIP(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(IPAddressTest, SetIPReportsEachChangedField)
{
    struct Case {
        const char *from;
        const char *to;
        // The underscore is needed because Qt defines signals as a macro.
        QStringList signals_;
    };
    const Case cases[] = {
        {"192.168.1.10", "192.168.2.10", {"192.168.2.10"}},
        {"1.2.3.4", "5.2.3.9", {"5.2.3.4", "5.2.3.9"}},
        {"1.2.3.4", "4.3.2.1", {"4.2.3.4", "4.3.3.4", "4.3.2.4", "4.3.2.1"}},
        {"0.0.0.0", "255.255.255.255", {"255.0.0.0", "255.255.0.0", "255.255.255.0", "255.255.255.255"}},
        {"9.9.9.9", "009.9.9.9", {"009.9.9.9"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        editor->setIP(QString::fromLatin1(c.from));
        // Created after the starting address is set, so it records the second call alone.
        QSignalSpy spy(editor, &IPAddress::sig_textChanged);
        editor->setIP(QString::fromLatin1(c.to));
        EXPECT_EQ(emitted(spy), c.signals_);
        EXPECT_EQ(editor->getIP(), QString::fromLatin1(c.to));
    }

    IPAddress fresh;
    QSignalSpy spy(&fresh, &IPAddress::sig_textChanged);
    fresh.setProperty("ip", QStringLiteral("10.0.0.1"));
    EXPECT_EQ(emitted(spy), QStringList({"10...", "10.0..", "10.0.0.", "10.0.0.1"}));
}

TEST_F(IPAddressTest, DotMovesToTheNextField)
{
    fields[0]->setFocus();
    QTest::keyClicks(fields[0], QStringLiteral("10"));
    QTest::keyClick(fields[0], Qt::Key_Period, Qt::NoModifier);
    EXPECT_EQ(QApplication::focusWidget(), fields[1]);
    EXPECT_EQ(fields[0]->text(), QStringLiteral("10"));

    fields[3]->setFocus();
    // The last field has no successor inside the editor, so the dot hands the focus to the next
    // widget of the window.
    QTest::keyClick(fields[3], Qt::Key_Period, Qt::NoModifier);
    EXPECT_EQ(QApplication::focusWidget(), after);
}

TEST_F(IPAddressTest, BackspaceInAnEmptyFieldMovesBack)
{
    fields[1]->setFocus();
    QTest::keyClick(fields[1], Qt::Key_Backspace);
    EXPECT_EQ(QApplication::focusWidget(), fields[0]);

    // A field with text keeps the focus and the key still edits it.
    fields[1]->setText(QStringLiteral("12"));
    fields[1]->setFocus();
    // Puts the cursor behind the 2 with nothing selected, so Backspace removes just that digit.
    fields[1]->end(false);
    QTest::keyClick(fields[1], Qt::Key_Backspace);
    EXPECT_EQ(QApplication::focusWidget(), fields[1]);
    EXPECT_EQ(fields[1]->text(), QStringLiteral("1"));
}

TEST_F(IPAddressTest, ClearEmptiesEveryFieldAndFocusesTheFirst)
{
    editor->setIP(QStringLiteral("172.16.0.9"));
    // Takes the focus out of the editor first; otherwise the final check could pass without
    // clear() moving it.
    after->setFocus();
    QSignalSpy spy(editor, &IPAddress::sig_textChanged);
    editor->clear();
    EXPECT_EQ(fieldTexts(), QStringList({"", "", "", ""}));
    // The fields are emptied one after another, so listeners see three half-cleared addresses
    // before the empty one.
    EXPECT_EQ(emitted(spy), QStringList({".16.0.9", "..0.9", "...9", "..."}));
    EXPECT_EQ(editor->getIP(), QStringLiteral("..."));
    EXPECT_EQ(QApplication::focusWidget(), fields[0]);
}

}  // namespace
