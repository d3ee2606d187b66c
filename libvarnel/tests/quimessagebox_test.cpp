/*
 * Checks QUIMessageBox both directly and through the QUIHelper calls that open it. Child widgets
 * are found by object name, so renaming one in the form breaks these tests. The centre pixel of
 * the icon tells which picture is loaded, and count-downs are followed tick by tick through
 * boxtest::TickCounter. Modal calls block, so a timer started beforehand has to click the button.
 * The shared instance outlives a single test, which is why the tests that show it close it again.
 */
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include "helper/quiconfig.h"
#include "helper/quihelper.h"
#include "offscreen_application.h"
#include "quimessagebox.h"
#include "support/boxtest.h"

using boxtest::part;

namespace {

// Compared exactly with the centre pixel of the icon, so each picture needs a flat, opaque fill
// there.
const QColor kInfoBlue(0, 0, 255);
const QColor kQuestionGreen(0, 255, 0);
const QColor kWarningYellow(255, 255, 0);
const QColor kErrorRed(255, 0, 0);

// Returns an invalid colour when the label has no pixmap, which a test can tell from every real
// colour by isValid.
QColor iconColour(const QUIMessageBox &box)
{
    // The tag selects the overload that returns a pixmap by value; in Qt 5 the plain one returns a
    // pointer.
    const QPixmap pixmap = part<QLabel>(&box, "QUILabIconMain")->pixmap(Qt::ReturnByValue);
    if (pixmap.isNull()) {
        return QColor();
    }
    return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
}

QString countDownText(const QWidget &box)
{
    return part<QLabel>(&box, "QUILabCountDown")->text();
}

TEST(QUIMessageBox, FormPartsAndStyleHooks)
{
    QUIMessageBox box;
    EXPECT_EQ(box.objectName(), QStringLiteral("QUIMessageBox"));
    EXPECT_EQ(box.property("form"), QVariant(true));
    EXPECT_EQ(part<QWidget>(&box, "QUIWidgetTitle")->property("form"), QVariant(QStringLiteral("title")));
    EXPECT_EQ(part<QWidget>(&box, "QUIWidgetTitle")->maximumHeight(), 30);
    EXPECT_EQ(part<QLabel>(&box, "QUILabTitle")->property("form"), QVariant(QStringLiteral("titleBar")));
    EXPECT_EQ(part<QWidget>(&box, "QUIWidgetMain")->property("form"), QVariant(QStringLiteral("context")));
    EXPECT_EQ(part<QWidget>(&box, "frame")->property("form"), QVariant(QStringLiteral("context")));
    EXPECT_TRUE(part<QLabel>(&box, "QUILabIco")->isHidden());
    EXPECT_EQ(part<QPushButton>(&box, "btnMenu_Close")->property("class"), QVariant(QStringLiteral("close")));
    EXPECT_EQ(part<QPushButton>(&box, "btnOk")->property("class"), QVariant(QStringLiteral("important")));
    EXPECT_EQ(part<QLabel>(&box, "QUILabIconMain")->size(), QSize(30, 30));
    for (const char *name : {"btnOk", "btnCancel"}) {
        const QPushButton *button = part<QPushButton>(&box, name);
        EXPECT_EQ(button->minimumWidth(), 80) << name;
        EXPECT_EQ(button->iconSize(), QSize(18, 18)) << name;
    }
    EXPECT_TRUE(part<QLabel>(&box, "QUILabInfo")->wordWrap());

    const Qt::WindowFlags flags = box.windowFlags();
    // windowType strips the hint bits, so the type can be compared exactly while each hint is
    // tested on its own.
    EXPECT_EQ(box.windowType(), Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(part<QPushButton>(&box, "btnOk")->text(), QStringLiteral("OK"));
    EXPECT_EQ(part<QPushButton>(&box, "btnCancel")->text(), QStringLiteral("CANCEL"));
}

TEST(QUIMessageBox, TypeTableSetsIconAndHidesButtons)
{
    struct Row {
        int type;
        QColor icon;
        bool cancelShown;
    };
    // Of the four known types only the question, 1, keeps Cancel. The close button of the title
    // bar is hidden for all four.
    const Row rows[] = {
        {0, kInfoBlue, false},
        {1, kQuestionGreen, true},
        {2, kWarningYellow, false},
        {3, kErrorRed, false},
    };
    for (const Row &row : rows) {
        // A new box for each row is needed: a button hidden by one type is not brought back by the
        // next setMessage.
        QUIMessageBox box;
        box.setMessage(QStringLiteral("Alert"), QStringLiteral("text"), row.type);
        EXPECT_EQ(iconColour(box), row.icon) << "type " << row.type;
        // The box is never shown here, so isVisible would be false for every button. isVisibleTo
        // asks whether the button would appear once the box does.
        EXPECT_EQ(part<QPushButton>(&box, "btnCancel")->isVisibleTo(&box), row.cancelShown) << "type " << row.type;
        EXPECT_TRUE(part<QPushButton>(&box, "btnOk")->isVisibleTo(&box)) << "type " << row.type;
        EXPECT_FALSE(part<QPushButton>(&box, "btnMenu_Close")->isVisibleTo(&box)) << "type " << row.type;
        EXPECT_EQ(part<QLabel>(&box, "QUILabTitle")->text(), QStringLiteral("Alert"));
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Alert"));
        EXPECT_EQ(part<QLabel>(&box, "QUILabInfo")->text(), QStringLiteral("text"));
    }
}

TEST(QUIMessageBox, UnknownTypeAndMissingPictureChangeNothing)
{
    QUIMessageBox box;
    // 7 lies outside the known types 0 to 3, so no icon is set and no button is hidden.
    box.setMessage(QStringLiteral("t"), QStringLiteral("m"), 7);
    EXPECT_FALSE(iconColour(box).isValid());
    EXPECT_TRUE(part<QPushButton>(&box, "btnCancel")->isVisibleTo(&box));
    EXPECT_TRUE(part<QPushButton>(&box, "btnMenu_Close")->isVisibleTo(&box));

    box.setMessage(QStringLiteral("t"), QStringLiteral("m"), 3);
    // A picture that does not exist and an empty name both leave the error icon of the line above
    // in place.
    box.setIconMsg(QStringLiteral(":/primary/no-such-sign.svg"));
    box.setIconMsg(QString());
    EXPECT_EQ(iconColour(box), kErrorRed);
    // An unknown type does not clear what an earlier message set: the red icon survives.
    box.setMessage(QStringLiteral("t"), QStringLiteral("m"), -1);
    EXPECT_EQ(iconColour(box), kErrorRed);

    // Hidden buttons stay hidden: a question after an error has no Cancel.
    box.setMessage(QStringLiteral("t"), QStringLiteral("m"), 1);
    EXPECT_EQ(iconColour(box), kQuestionGreen);
    EXPECT_FALSE(part<QPushButton>(&box, "btnCancel")->isVisibleTo(&box));
}

TEST(QUIMessageBox, TitleIconIsDrawnAtConfiguredSizeAndStaysHidden)
{
    QUIMessageBox box;
    box.setTitleIcon(QStringLiteral(":/primary/info-sign.svg"));
    const QLabel *icon = part<QLabel>(&box, "QUILabIco");
    // The pixmap is two pixels larger than the configured icon size in each direction. Setting it
    // does not make the label appear.
    EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).size(), QSize(QUIConfig::IconWidth + 2, QUIConfig::IconHeight + 2));
    EXPECT_TRUE(icon->isHidden());
}

TEST(QUIMessageBox, NoCountDownWithZeroSeconds)
{
    QUIMessageBox box;
    box.setMessage(QStringLiteral("t"), QStringLiteral("m"), 0, 0);
    box.show();
    boxtest::TickCounter ticks(&box);
    // Waits for two ticks because a count-down that was wrongly armed would only show itself after
    // the first.
    ASSERT_TRUE(ticks.next());
    ASSERT_TRUE(ticks.next());
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(countDownText(box).isEmpty());
}

TEST(QUIMessageBox, CountDownClosesOnTheLastTick)
{
    QUIMessageBox box;
    // The text is filled in before the box is shown. Two seconds read "2 s" at once, "1 s" after
    // the first tick, and the second tick closes the box, so "0 s" is never seen.
    box.setMessage(QStringLiteral("t"), QStringLiteral("m"), 0, 2);
    EXPECT_EQ(countDownText(box), QStringLiteral("Shutdown countdown 2 s"));
    box.show();
    boxtest::TickCounter ticks(&box);
    ASSERT_TRUE(ticks.next());
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(countDownText(box), QStringLiteral("Shutdown countdown 1 s"));
    ASSERT_TRUE(ticks.next());
    EXPECT_FALSE(box.isVisible());

    // Closing disarmed the count-down: shown again, the box stays.
    box.show();
    ASSERT_TRUE(ticks.next());
    EXPECT_TRUE(box.isVisible());
}

TEST(QUIMessageBox, NegativeSecondsDisarmTheCountDownAtOnce)
{
    // The fill step's own count-down closes the (not yet shown) box, which
    // resets the counters; the box then stays until a button closes it.
    QUIMessageBox box;
    box.setMessage(QStringLiteral("t"), QStringLiteral("m"), 0, -3);
    box.show();
    boxtest::TickCounter ticks(&box);
    // Lets one tick pass to show that no count-down runs on from -3.
    ASSERT_TRUE(ticks.next());
    EXPECT_TRUE(box.isVisible());
    QTest::mouseClick(part<QPushButton>(&box, "btnOk"), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
}

TEST(QUIMessageBox, ButtonsEndWithYesAndNo)
{
    struct Row {
        const char *button;
        int result;
    };
    // Closing by the title bar counts as No, the same as Cancel.
    const Row rows[] = {
        {"btnOk", QMessageBox::Yes},
        {"btnCancel", QMessageBox::No},
        {"btnMenu_Close", QMessageBox::No},
    };
    for (const Row &row : rows) {
        QUIMessageBox box;
        box.setMessage(QStringLiteral("t"), QStringLiteral("m"), 5, 0);  // keeps every button
        QPushButton *button = part<QPushButton>(&box, row.button);
        // exec blocks, so the click is queued beforehand and fires from inside its event loop.
        // With the button as context object the call is dropped if the button is gone.
        QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        EXPECT_EQ(box.exec(), row.result) << row.button;
        EXPECT_FALSE(box.isVisible());
    }
}

// Clicks the named button of the next modal message box once it is up.
void answerNextQuestion(const char *button)
{
    // Start this before the blocking call. The timer keeps polling until a matching box appears,
    // so one call must be paired with one question, or it will answer a later one.
    auto *poll = new QTimer;
    // The name is kept as a bare pointer and read on a later tick, so it must outlive the poll, as
    // a string literal does.
    QObject::connect(poll, &QTimer::timeout, [poll, button] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QStringLiteral("QUIMessageBox")) {
            return;
        }
        // Stopped before the click, so that no further tick can act on a second box. deleteLater
        // is used because the timer is still inside its own signal.
        poll->stop();
        poll->deleteLater();
        QTest::mouseClick(modal->findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
    });
    poll->start(20);
}

TEST(QUIMessageBoxEntry, QuestionReturnsTheAnswer)
{
    answerNextQuestion("btnOk");
    // The plain numbers are the values of QMessageBox::Yes (0x4000 = 16384) and, below,
    // QMessageBox::No (0x10000 = 65536).
    EXPECT_EQ(QUIHelper::showMessageBoxQuestion(QStringLiteral("Confirm"), QStringLiteral("Go on?")), 16384);
    answerNextQuestion("btnCancel");
    EXPECT_EQ(QUIHelper::showMessageBoxQuestion(QStringLiteral("Confirm"), QStringLiteral("Go on?")), 65536);

    // A question after a shared information box still offers Cancel.
    QUIHelper::showMessageBoxInfo(QStringLiteral("Info"), QStringLiteral("done"), 0, false);
    answerNextQuestion("btnCancel");
    // An information box hides Cancel and a later setMessage does not restore it, so simply
    // refilling the shared box for this question would leave nothing to click.
    EXPECT_EQ(QUIHelper::showMessageBoxQuestion(QStringLiteral("Confirm"), QStringLiteral("Again?")), 65536);
    QUIMessageBox::Instance()->close();
}

TEST(QUIMessageBoxEntry, ModalBoxIsOwnAndGoneAfterTheCall)
{
    // QPointer turns null when its widget is destroyed, which lets the test check the box's
    // lifetime after the call without touching freed memory.
    QPointer<QWidget> seen;
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &seen] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        seen = modal;
        EXPECT_NE(modal, QUIMessageBox::Instance());
        EXPECT_EQ(modal->parent(), nullptr);
        EXPECT_EQ(modal->findChild<QLabel *>(QStringLiteral("QUILabInfo"))->text(), QStringLiteral("modal text"));
        // The click has to come last: it ends the modal loop, and the box does not survive the
        // call that opened it.
        QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
    });
    poll->start(20);
    // Returns only after the poll has clicked OK, so the reference to the local pointer held by
    // the lambda stays valid.
    QUIHelper::showMessageBoxError(QStringLiteral("Alert"), QStringLiteral("modal text"), 0, true);
    EXPECT_TRUE(seen.isNull());  // destroyed when the call returned
}

TEST(QUIMessageBoxEntry, NonModalWarningsReuseTheSharedWindow)
{
    QUIHelper::showMessageBoxWarning(QStringLiteral("Alert"), QStringLiteral("first"), 0, false);
    // Fetched after the first warning and compared after the second, so a box that was replaced in
    // between would be noticed.
    QUIMessageBox *box = QUIMessageBox::Instance();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->parent(), nullptr);
    QUIHelper::showMessageBoxWarning(QStringLiteral("Alert"), QStringLiteral("second"), 0, false);
    EXPECT_EQ(QUIMessageBox::Instance(), box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(part<QLabel>(box, "QUILabInfo")->text(), QStringLiteral("second"));
    EXPECT_EQ(iconColour(*box), kWarningYellow);

    int shown = 0;
    // Looks through all top-level windows because a second box could be open without being the
    // shared instance. Hidden ones do not count.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("QUIMessageBox") && widget->isVisible()) {
            ++shown;
        }
    }
    EXPECT_EQ(shown, 1);
    box->close();
}

TEST(QUIMessageBox, EqualSizesAlternateByOnePixel)
{
    QUIMessageBox box;
    // The same message three times gives the widths 281, 280, 281: a refill never repeats the
    // current size but differs from it by one pixel.
    const QSize expected[] = {{281, 150}, {280, 150}, {281, 150}};
    for (const QSize &size : expected) {
        box.setMessage(QStringLiteral("t"), QStringLiteral("short"), 0);
        EXPECT_EQ(box.size(), size);
        // Equal minimum and maximum pin the size, so the user cannot resize the box.
        EXPECT_EQ(box.minimumSize(), size);
        EXPECT_EQ(box.maximumSize(), size);
    }
    // A long text grows the box beyond the minimum.
    box.setMessage(QStringLiteral("t"), QString(400, QLatin1Char('x')), 0);
    EXPECT_GT(box.width(), 281);
}

TEST(QUIMessageBox, ShowingClearsTheBaseFormAndCentres)
{
    QWidget base;
    base.setGeometry(10, 10, 100, 100);
    // The global points to a widget on this stack. Showing the box must clear it, and must do so
    // before centring: the box is expected in the middle of the screen, not over this base around
    // (60, 60).
    QUIHelper::centerBaseForm = &base;
    QUIMessageBox box;
    box.setMessage(QStringLiteral("t"), QStringLiteral("m"), 0);
    box.show();
    EXPECT_EQ(QUIHelper::centerBaseForm, nullptr);
    const QRect area = QUIHelper::getScreenRect(true);
    // Both halves are truncated separately. For an 800 wide area and a 281 wide box that is 400 -
    // 140 = 260, while (800 - 281) / 2 would give 259.
    EXPECT_EQ(box.pos(), QPoint(area.x() + area.width() / 2 - box.width() / 2,
                                area.y() + area.height() / 2 - box.height() / 2));
    box.close();
}

TEST(QUIMessageBox, AnyTitleAndMessageIsShown)
{
    QString huge;
    for (int i = 0; i < 300; ++i) {
        huge += QStringLiteral("<b>cam&nbsp;%1</b>\n\r\t").arg(i);
    }
    // Covers an empty text, a long one full of markup and control characters, tags with an image
    // that cannot be loaded, and a null character followed by a right-to-left override. The label
    // has to hand each back unchanged.
    const QString texts[] = {QString(), huge, QStringLiteral("<script>x</script><img src=\"/nope\">"),
                             QString(QChar(0)) + QChar(0x202E)};
    QUIMessageBox box;
    for (const QString &text : texts) {
        box.setMessage(text, text, 2, 1);
        box.show();
        // Lets pending layout and paint events run with this text before the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(part<QLabel>(&box, "QUILabInfo")->text(), text);
        EXPECT_EQ(box.windowTitle(), part<QLabel>(&box, "QUILabTitle")->text());
        EXPECT_FALSE(box.grab().isNull());
        // Closing disarms the one-second count-down, so it cannot reach into the next text.
        box.close();
    }
}

TEST(QUIMessageBox, TranslatedTexts)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/language/varnel_zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    {
        // Built after the translator is installed, so that texts set during construction are
        // translated too. The inner block destroys the box before the translator is removed.
        QUIMessageBox box;
        EXPECT_EQ(part<QPushButton>(&box, "btnOk")->text(), QStringLiteral("确认"));
        EXPECT_EQ(part<QPushButton>(&box, "btnCancel")->text(), QStringLiteral("取消"));
        box.setMessage(QStringLiteral("t"), QStringLiteral("m"), 0, 2);
        EXPECT_EQ(countDownText(box), QStringLiteral("关闭倒计时2秒"));
    }
    QCoreApplication::removeTranslator(&translator);
}

TEST(QUIMessageBox, SharedInstanceIsOneWithoutParent)
{
    QUIMessageBox *box = QUIMessageBox::Instance();
    ASSERT_NE(box, nullptr);
    // Repeated calls must give the same window. Without a parent, no other widget deletes it.
    EXPECT_EQ(QUIMessageBox::Instance(), box);
    EXPECT_EQ(box->parent(), nullptr);
}

}  // namespace
