// The PTZ panel offscreen: its widgets, folding with its two icons, the pad
// and the buttons reported as positions on the application hub, and the
// preset row.
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/appevent.h"
#include "gaugecloud4.h"
#include "helper/quihelper.h"
#include "testgui/helpertest.h"
#include "ui/frmpreview/frmipcptz.h"

// Kept at global scope, above the unnamed namespace, because Q_INIT_RESOURCE declares an external
// function and Qt does not allow the macro inside a namespace.
static void initClientResources()
{
    Q_INIT_RESOURCE(ostrel);
}

namespace {

// GoogleTest runs the SetUp of a registered environment before the first test, so the application
// object and the resources exist before any fixture builds its panel. The framework owns the
// registered object, so nothing here deletes it.
class PtzApp : public ::testing::Environment
{
public:
    void SetUp() override
    {
        helpertest::ensureApp();
        initClientResources();
    }
};
::testing::Environment *const ptzApp = ::testing::AddGlobalTestEnvironment(new PtzApp);

// The search is recursive, so widgets nested deep in the panel are found from the top. The result
// is null unless both the object name and the type T match.
template <typename T>
T *child(QWidget &panel, const char *name)
{
    return panel.findChild<T *>(QLatin1String(name));
}

// Renders at the same 30x30 size as svgImage, so the two images can be compared pixel by pixel.
QImage shownIcon(QPushButton *button)
{
    return button->icon().pixmap(QSize(30, 30)).toImage();
}

QImage svgImage(const char *file)
{
    return QUIHelper::svg2pix(QLatin1String(file), QSize(30, 30)).toImage();
}

// Runs several passes, so that work posted by a handler during one pass can still be delivered in
// a later one.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

// Each test gets its own panel and its own spies, but the hub they listen to is shared by the
// whole process. The panel starts folded, so tests that need the body call unfold() first.
class PtzPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }

    // btnFold toggles, so it is clicked only while the body is hidden; a second call leaves the
    // body open. isVisible() also needs the ancestors shown, which SetUp has done by then.
    void unfold()
    {
        if (!child<QWidget>(panel, "widget")->isVisible()) {
            child<QPushButton>(panel, "btnFold")->click();
        }
        settle();
    }

    FrmIpcPtz panel;
    // Members are built in declaration order, so the spies connect only after the panel exists,
    // and anything reported while it is being constructed is not counted.
    QSignalSpy pressed{AppEvent::Instance(), &AppEvent::sig_ptzMousePressed};
    QSignalSpy released{AppEvent::Instance(), &AppEvent::sig_ptzMouseReleased};
    QSignalSpy presets{AppEvent::Instance(), &AppEvent::sig_ptzPresetPostionCmd};
};

TEST_F(PtzPanel, TheFormHasItsNamesSizesAndTexts)
{
    QStringList names;
    const QMetaObject &meta = FrmIpcPtz::staticMetaObject;
    // methodOffset() skips the methods inherited from the base classes. The list comparison
    // depends on order, so moving a slot declaration in the class fails this check just as
    // renaming one does.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Slot) {
            names << QString::fromLatin1(meta.method(i).methodSignature());
        }
    }
    EXPECT_EQ(names, (QStringList{"initForm()", "initWidget()", "on_btnFold_clicked()", "on_btnPtzZoomIn_pressed()",
                                  "on_btnPtzZoomOut_pressed()", "on_btnPtzFocusIn_pressed()",
                                  "on_btnPtzFocusOut_pressed()", "on_btnPtzZoomIn_released()",
                                  "on_btnPtzZoomOut_released()", "on_btnPtzFocusIn_released()",
                                  "on_btnPtzFocusOut_released()", "on_btnAddPresetPos_clicked()",
                                  "on_btnDelPresetPos_clicked()", "on_btnCallPresetPos_clicked()",
                                  "on_btnPtzFocusLock_clicked()"}));

    EXPECT_EQ(panel.objectName(), QStringLiteral("FrmIpcPtzClass"));
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("FrmIpcPtz"));
    EXPECT_EQ(panel.maximumHeight(), 390);
    ASSERT_NE(child<QGridLayout>(panel, "gridLayout_2"), nullptr);
    EXPECT_EQ(child<QWidget>(panel, "QUIWidgetTitle")->property("form").toString(), QStringLiteral("titleBar"));
    EXPECT_EQ(child<QLabel>(panel, "QUILabTitle")->text(), QStringLiteral("PTZ Control"));
    auto *fold = child<QPushButton>(panel, "btnFold");
    EXPECT_EQ(fold->size(), QSize(30, 30));
    EXPECT_TRUE(fold->isFlat());
    EXPECT_EQ(fold->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(child<QWidget>(panel, "widget")->property("form").toString(), QStringLiteral("context"));
    EXPECT_EQ(child<QWidget>(panel, "widgetPtz")->property("form").toString(), QStringLiteral("context"));
    auto *pad = child<GaugeCloud4>(panel, "gaugeCloud");
    ASSERT_NE(pad, nullptr);
    EXPECT_FALSE(pad->getAutoRepeat());
    EXPECT_EQ(pad->maximumSize(), QSize(170, 170));
    EXPECT_EQ(child<QGroupBox>(panel, "groupBox")->title(), QStringLiteral("Preset Position"));

    // One row per icon button. The icon is rendered at the button's own size, for example 36x34
    // for the zoom buttons, so size and file must both agree.
    struct Row {
        const char *name;
        QSize size;
        const char *toolTip;
        const char *cssClass;
        const char *icon;
    } rows[] = {
        {"btnPtzZoomIn", {36, 34}, "Zoom In", "", ":/primary/ptz_zoom_in.svg"},
        {"btnPtzZoomOut", {36, 34}, "Zoom Out", "", ":/primary/ptz_zoom_out.svg"},
        {"btnPtzFocusIn", {36, 34}, "Focus Forward", "", ":/primary/ptz_focus_in.svg"},
        {"btnPtzFocusOut", {36, 34}, "Focus Backward", "", ":/primary/ptz_focus_out.svg"},
        {"btnPtzFocusLock", {34, 34}, "Focus Lock", "", ":/primary/ptz_focus_lock.svg"},
        {"btnAddPresetPos", {30, 30}, "Add", "plus", ":/primary/preset_add.svg"},
        {"btnDelPresetPos", {30, 30}, "Delete", "minus", ":/primary/preset_delete.svg"},
        {"btnCallPresetPos", {30, 30}, "Execute", "call", ":/primary/preset_call.svg"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto *button = child<QPushButton>(panel, row.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->size(), row.size);
        EXPECT_EQ(button->toolTip(), QLatin1String(row.toolTip));
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_EQ(button->property("class").toString(), QLatin1String(row.cssClass));
        const QImage drawn = QUIHelper::svg2pix(QLatin1String(row.icon), row.size).toImage();
        EXPECT_EQ(button->icon().pixmap(row.size).toImage(), drawn);
        // Guards the comparison above: if the icon file could not be loaded, both sides would show
        // the same fallback picture and still be equal.
        EXPECT_NE(drawn, QUIHelper::svg2pix(QStringLiteral(":/primary/missing.svg"), row.size).toImage());
    }

    auto *list = child<QComboBox>(panel, "comboPresetPos");
    ASSERT_EQ(list->count(), FrmIpcPtz::PresetCount);
    EXPECT_EQ(list->itemText(0), QStringLiteral("1"));
    // Indexes start at 0 and the texts at 1, so the last of the 256 entries, index 255, reads 256.
    EXPECT_EQ(list->itemText(255), QStringLiteral("256"));
    EXPECT_EQ(list->minimumSize(), QSize(60, 30));
    EXPECT_EQ(list->maximumWidth(), 80);
}

TEST_F(PtzPanel, FoldsWithItsTwoIcons)
{
    auto *fold = child<QPushButton>(panel, "btnFold");
    auto *body = child<QWidget>(panel, "widget");
    const QImage up = svgImage(":/primary/fold-up.svg");
    const QImage down = svgImage(":/primary/fold-down.svg");
    // If both files rendered alike, the icon checks below could not tell folded from unfolded.
    ASSERT_NE(up, down);
    EXPECT_FALSE(body->isVisible());
    EXPECT_EQ(shownIcon(fold), up);
    fold->click();
    EXPECT_TRUE(body->isVisible());
    EXPECT_EQ(shownIcon(fold), down);
    // The focus lock button stays hidden even with the body open.
    EXPECT_FALSE(child<QPushButton>(panel, "btnPtzFocusLock")->isVisible());
    // Shown again: the icon still follows the body.
    panel.hide();
    panel.show();
    EXPECT_EQ(shownIcon(fold), down);
    fold->click();
    EXPECT_FALSE(body->isVisible());
    EXPECT_EQ(shownIcon(fold), up);
}

TEST_F(PtzPanel, ThePadReportsEachSectorOnce)
{
    unfold();
    auto *pad = child<GaugeCloud4>(panel, "gaugeCloud");
    // The pad's buttons sit at these shares of its side from its centre.
    const int side = qMin(pad->width(), pad->height());
    // For a 170x170 pad the centre is (84, 84) and the reach is int(52.7) = 52, so the first row
    // presses at (84, 136), below the centre. Positions 0 to 3 run clockwise from there: bottom,
    // left, top, right. The centre itself is 4.
    const QPoint centre(pad->width() / 2 - 1, pad->height() / 2 - 1);
    const int reach = int(side * 0.31);
    struct Row {
        QPoint at;
        int position;
        bool released;
    } rows[] = {
        {centre + QPoint(0, reach), 0, true}, {centre - QPoint(reach, 0), 1, true},
        {centre - QPoint(0, reach), 2, true}, {centre + QPoint(reach, 0), 3, true},
        {centre, 4, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.position);
        pressed.clear();
        released.clear();
        // sendEvent delivers at once, so the pad has seen the pointer at this row's point before
        // the press arrives.
        QMouseEvent move(QEvent::MouseMove, row.at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pad, &move);
        QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, row.at);
        settle();
        pad->repaint();  // held: further paint passes report nothing new
        settle();
        QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, row.at);
        settle();
        // Exactly one report is expected although the pad was repainted while held. The assertion
        // also stops the test before at(0) would read an empty spy.
        ASSERT_EQ(pressed.count(), 1);
        EXPECT_EQ(pressed.at(0).at(0).toInt(), row.position);
        EXPECT_FALSE(pressed.at(0).at(1).toString().isEmpty());  // the pad's own name of it
        // The centre reports its press but no release, unlike the four sectors.
        ASSERT_EQ(released.count(), row.released ? 1 : 0);
        if (row.released) {
            EXPECT_EQ(released.at(0).at(0).toInt(), row.position);
        }
    }
}

TEST_F(PtzPanel, ButtonsAndPresetsReportTheirCodes)
{
    unfold();
    struct Row {
        const char *name;
        int position;
    } rows[] = {{"btnPtzZoomIn", 9}, {"btnPtzZoomOut", 10}, {"btnPtzFocusIn", 11}, {"btnPtzFocusOut", 12}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        pressed.clear();
        released.clear();
        auto *button = child<QPushButton>(panel, row.name);
        QTest::mousePress(button, Qt::LeftButton);
        // Counted without running the event loop, so the button must report during the press
        // itself.
        ASSERT_EQ(pressed.count(), 1);
        // The buttons send an empty name, where the pad sends a non-empty one.
        EXPECT_EQ(pressed.at(0), (QVariantList{row.position, QString()}));
        EXPECT_EQ(released.count(), 0);
        QTest::mouseRelease(button, Qt::LeftButton);
        ASSERT_EQ(released.count(), 1);
        EXPECT_EQ(released.at(0), (QVariantList{row.position, QString()}));
    }

    pressed.clear();
    // click() works on a hidden button, and this one is hidden even when the panel is unfolded.
    child<QPushButton>(panel, "btnPtzFocusLock")->click();
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0), (QVariantList{13, QString()}));

    struct Preset {
        const char *button;
        int index;
        int cmd;
    } presetRows[] = {{"btnAddPresetPos", 0, 0}, {"btnDelPresetPos", 41, 1}, {"btnCallPresetPos", 255, 2}};
    for (const Preset &p : presetRows) {
        SCOPED_TRACE(p.button);
        presets.clear();
        // The selection has to be made before the click, since the command carries the number of
        // the current entry.
        child<QComboBox>(panel, "comboPresetPos")->setCurrentIndex(p.index);
        QTest::mouseClick(child<QPushButton>(panel, p.button), Qt::LeftButton);
        ASSERT_EQ(presets.count(), 1);
        // The preset number is the index plus one: deleting at index 41 sends {1, 42}, and calling
        // at index 255 sends {2, 256}.
        EXPECT_EQ(presets.at(0), (QVariantList{p.cmd, p.index + 1}));
    }
}

}  // namespace
