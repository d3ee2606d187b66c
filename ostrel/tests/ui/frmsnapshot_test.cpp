// The snapshot popup offscreen: its form, the slide into the corner of the
// available area, the fade that hides it, hover, a second picture, and
// "Open Directory" through the desktop's file URL handler.
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "ui/frmpreview/frmsnapshot.h"
#include "ui/frmpreview/frmvideowidget.h"
#include "helper/quihelper.h"
#include "testgui/helpertest.h"
#include "testgui/urlcatcher.h"
#include "testsupport/wait_qt.h"

namespace {

using ostrel::testsupport::waitUntilPumping;

constexpr auto kWait = std::chrono::seconds(30);

FrmSnapshot *popup()
{
    return FrmSnapshot::Instance();
}

QPropertyAnimation *animationOf(QWidget *window, const char *property)
{
    for (QPropertyAnimation *animation : window->findChildren<QPropertyAnimation *>()) {
        if (animation->propertyName() == property) {
            return animation;
        }
    }
    ADD_FAILURE() << "no animation of " << property;
    return nullptr;
}

QPropertyAnimation *slide(QWidget *window = popup())
{
    return animationOf(window, "pos");
}

QPropertyAnimation *fade(QWidget *window = popup())
{
    return animationOf(window, "windowOpacity");
}

// The form's widgets by their object names.
template <typename T = QWidget>
T *part(const char *name, QWidget *window = popup())
{
    T *widget = window->findChild<T *>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QImage solid(QColor colour, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QColor shownColour()
{
    const QPixmap pixmap = part<QLabel>("QUILabInfo")->pixmap(Qt::ReturnByValue);
    return pixmap.isNull() ? QColor() : pixmap.toImage().pixelColor(1, 1);
}

// Records the opacity at the moment the window hides, and whether the fade
// was still running then.
class HideWatch : public QObject
{
public:
    explicit HideWatch(QWidget *window) : window(window) { window->installEventFilter(this); }
    ~HideWatch() override { window->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide) {
            ++hides;
            opacity = window->windowOpacity();
            fadeRunning = fade()->state() == QAbstractAnimation::Running;
        }
        return false;
    }
    QWidget *window;
    int hides = 0;
    double opacity = -1;
    bool fadeRunning = false;
};

// Every case runs without a session bus, so that "Open Directory" opens the
// folder through the test's handler: which folder tells which file is shown.
class SnapshotPopup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        opener = std::make_unique<helpertest::UrlCatcher>(QStringLiteral("file"));
    }
    void TearDown() override
    {
        opener.reset();
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldAddress);
        fade()->stop();
        slide()->stop();
        popup()->hide();
        popup()->setDuration(5000);
    }

    // The folder "Open Directory" opens now.
    QString shownFolder()
    {
        opener->urls.clear();
        part<QPushButton>("btnOpenDir")->click();
        if (!waitUntilPumping([&] { return !opener->urls.isEmpty(); }, kWait)) {
            return QStringLiteral("nothing opened");
        }
        return opener->urls.constLast().toLocalFile();
    }

    QByteArray oldAddress;
    std::unique_ptr<helpertest::UrlCatcher> opener;
};

TEST_F(SnapshotPopup, IsOneWindowWithoutParent)
{
    EXPECT_EQ(FrmSnapshot::Instance(), FrmSnapshot::Instance());
    EXPECT_EQ(FrmSnapshot::Instance()->parent(), nullptr);
}

TEST_F(SnapshotPopup, Form)
{
    FrmSnapshot fresh;
    FrmSnapshot *p = &fresh;
    auto *titleBar = part("QUIWidgetTitle", p);
    auto *mainArea = part("QUIWidgetMain", p);
    auto *icon = part<QLabel>("QUILabIco", p);
    auto *title = part<QLabel>("QUILabTitle", p);
    auto *info = part<QLabel>("QUILabInfo", p);
    auto *close = part<QPushButton>("btnMenuClose", p);
    auto *openDir = part<QPushButton>("btnOpenDir", p);
    ASSERT_TRUE(titleBar && mainArea && icon && title && info && close && openDir &&
                part<QLabel>("QUILabCountDown", p));
    ASSERT_TRUE(slide(p) && fade(p));
    EXPECT_EQ(p->objectName(), QStringLiteral("FrmSnapshotClass"));
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Snapshot"));
    EXPECT_EQ(title->text(), QStringLiteral("Snapshot"));
    EXPECT_TRUE(icon->isHidden());
    const Qt::WindowFlags flags = p->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(flags & Qt::Tool, Qt::Tool);

    struct Property {
        QWidget *widget;
        const char *name;
        QVariant value;
    };
    const Property properties[] = {
        {mainArea, "form", QStringLiteral("context")},
        {info, "form", QStringLiteral("context")},
        {close, "form", QStringLiteral("titleBar")},
        {close, "btnMenuClose", true},
        {close, "class", QStringLiteral("close")},
        {openDir, "class", QStringLiteral("textBtn")},
    };
    for (const Property &want : properties) {
        SCOPED_TRACE(want.widget->objectName().toStdString() + " " + want.name);
        EXPECT_EQ(want.widget->property(want.name), want.value);
    }
    EXPECT_EQ(titleBar->height(), 30);
    EXPECT_EQ(close->width(), 30);
    EXPECT_EQ(close->iconSize(), QSize(13, 13));
    EXPECT_TRUE(close->isFlat());
    EXPECT_EQ(close->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(openDir->minimumSize(), QSize(150, 30));
    EXPECT_EQ(openDir->maximumSize(), QSize(150, 30));
    EXPECT_EQ(openDir->text(), QStringLiteral("Open Directory"));
    EXPECT_EQ(info->font().pixelSize(), 13);
    EXPECT_EQ(info->font().weight(), QFont::Bold);
    EXPECT_EQ(slide(p)->duration(), 500);
    EXPECT_EQ(slide(p)->easingCurve().type(), QEasingCurve::InOutQuad);
    EXPECT_EQ(fade(p)->easingCurve().type(), QEasingCurve::InQuint);
    EXPECT_EQ(fade(p)->startValue(), QVariant(1.0));
    EXPECT_EQ(fade(p)->endValue(), QVariant(0.0));
    // The default fade and the fixed size, on the first picture.
    p->setImage(solid(Qt::red), QStringLiteral("/snap/a/a_0.jpg"));
    EXPECT_EQ(fade(p)->duration(), 5000);
    EXPECT_EQ(p->size(), QSize(281, 230));
    fade(p)->stop();
    slide(p)->stop();
}

TEST_F(SnapshotPopup, RisesIntoTheCornerOfTheAvailableArea)
{
    FrmSnapshot *p = popup();
    p->setImage(solid(Qt::red), QStringLiteral("/snap/a/a_0.jpg"), 5);
    p->show();
    const QRect area = QUIHelper::getScreenRect(true);
    const int x = area.x() + area.width() - 281;
    EXPECT_EQ(p->size(), QSize(281, 230));
    EXPECT_EQ(slide()->startValue().toPoint(), QPoint(x, area.height()));
    EXPECT_EQ(slide()->endValue().toPoint(), QPoint(x, area.height() - 230));
    ASSERT_TRUE(waitUntilPumping([&] { return slide()->state() == QAbstractAnimation::Stopped; }, kWait));
    EXPECT_EQ(p->pos(), QPoint(x, area.height() - 230));
    EXPECT_EQ(shownFolder(), QStringLiteral("/snap/a"));
}

TEST_F(SnapshotPopup, HidesOnceTheOpacityRoundsToZero)
{
    FrmSnapshot *p = popup();
    HideWatch watch(p);
    p->setDuration(400);
    p->setImage(solid(Qt::red), QStringLiteral("/snap/a_0.jpg"));
    p->show();
    EXPECT_EQ(fade()->duration(), 400);
    EXPECT_DOUBLE_EQ(p->windowOpacity(), 1.0);
    ASSERT_TRUE(waitUntilPumping([&] { return watch.hides > 0; }, kWait));
    EXPECT_TRUE(p->isHidden());
    EXPECT_LT(watch.opacity, 0.5);
    EXPECT_TRUE(watch.fadeRunning) << "hidden by the rounded value, not at the end of the fade";
}

TEST_F(SnapshotPopup, HoverKeepsItOpaqueAndLeavingRestartsTheFade)
{
    FrmSnapshot *p = popup();
    HideWatch watch(p);
    p->setDuration(400);
    p->setImage(solid(Qt::red), QStringLiteral("/snap/a_0.jpg"));
    p->show();
    ASSERT_TRUE(waitUntilPumping([&] { return fade()->currentTime() > 0; }, kWait));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(p, &enter);
    EXPECT_EQ(fade()->state(), QAbstractAnimation::Paused);
    EXPECT_EQ(fade()->currentTime(), 0);
    EXPECT_DOUBLE_EQ(p->windowOpacity(), 1.0);
    // An animation on the same driver, twice the fade's length, runs to its
    // end while the pointer stays.
    QVariantAnimation marker;
    marker.setStartValue(0.0);
    marker.setEndValue(1.0);
    marker.setDuration(800);
    marker.start();
    ASSERT_TRUE(waitUntilPumping([&] { return marker.state() == QAbstractAnimation::Stopped; }, kWait));
    EXPECT_EQ(watch.hides, 0);
    EXPECT_DOUBLE_EQ(p->windowOpacity(), 1.0);
    EXPECT_EQ(fade()->currentTime(), 0);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(p, &leave);
    EXPECT_EQ(fade()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade()->currentTime(), 0) << "a full fade from full opacity";
    ASSERT_TRUE(waitUntilPumping([&] { return watch.hides > 0; }, kWait));
}

TEST_F(SnapshotPopup, ASecondPictureReplacesTheFirstAndRestartsBoth)
{
    FrmSnapshot *p = popup();
    p->setDuration(6000);
    p->setImage(solid(Qt::red), QStringLiteral("/snap/a_0.jpg"), 5);
    p->show();
    ASSERT_TRUE(waitUntilPumping([&] { return fade()->currentTime() > 0 && slide()->currentTime() > 0; },
                                 kWait));
    p->setImage(solid(Qt::blue), QStringLiteral("/snap/b/b_1.jpg"), 5);
    EXPECT_EQ(fade()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(slide()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade()->currentTime(), 0);
    EXPECT_EQ(slide()->currentTime(), 0);
    EXPECT_DOUBLE_EQ(p->windowOpacity(), 1.0);
    EXPECT_EQ(shownColour(), QColor(Qt::blue));
    EXPECT_EQ(shownFolder(), QStringLiteral("/snap/b"));
}

// The two setImage forms, and pictures of any size (or none), alike.
TEST_F(SnapshotPopup, BothFormsShowAnyPictureAlike)
{
    struct Case {
        const char *what;
        QImage image;
    };
    const Case cases[] = {
        {"small", solid(Qt::green)},
        {"a full camera frame and more", solid(Qt::green, QSize(4000, 3000))},
        {"null", QImage()},
    };
    FrmSnapshot *p = popup();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool withTimeout : {true, false}) {
            SCOPED_TRACE(withTimeout ? "with timeout" : "without");
            p->setDuration(3000);
            if (withTimeout) {
                p->setImage(c.image, QStringLiteral("/snap/c/c_0.jpg"), 99);
            } else {
                p->setImage(c.image, QStringLiteral("/snap/c/c_0.jpg"));
            }
            EXPECT_EQ(p->size(), QSize(281, 230));
            EXPECT_EQ(fade()->duration(), 3000);
            EXPECT_EQ(fade()->state(), QAbstractAnimation::Running);
            EXPECT_EQ(shownFolder(), QStringLiteral("/snap/c"));
            const QPixmap pixmap = part<QLabel>("QUILabInfo")->pixmap(Qt::ReturnByValue);
            EXPECT_EQ(pixmap.isNull(), c.image.isNull());
            EXPECT_LE(pixmap.width(), 281);
            EXPECT_LE(pixmap.height(), 230);
            if (!c.image.isNull()) {
                EXPECT_EQ(shownColour(), QColor(Qt::green));
            }
        }
    }
}

TEST_F(SnapshotPopup, CloseStopsTheFade)
{
    FrmSnapshot *p = popup();
    p->setImage(solid(Qt::red), QStringLiteral("/snap/a_0.jpg"));
    p->show();
    part<QPushButton>("btnMenuClose")->click();
    EXPECT_TRUE(p->isHidden());
    EXPECT_EQ(fade()->state(), QAbstractAnimation::Stopped);
}

// Without a session bus "Open Directory" opens the folder of the file.
TEST_F(SnapshotPopup, OpenDirectoryOpensTheFolderWithoutABus)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    FrmSnapshot *p = popup();
    p->setImage(solid(Qt::red), folder.filePath(QStringLiteral("20260102T030405_0.jpg")));
    p->show();
    EXPECT_EQ(shownFolder(), folder.path());
    EXPECT_EQ(opener->urls, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
}

// The live cell hands a snapshot to the popup with a 6 s fade and shows it.
TEST_F(SnapshotPopup, TheCellShowsItsSnapshot)
{
    FrmVideoWidget cell;
    cell.slot_snapshotPreview(solid(Qt::yellow), QStringLiteral("/snap/d/d_2.jpg"));
    FrmSnapshot *p = popup();
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(fade()->duration(), 6000);
    EXPECT_EQ(shownFolder(), QStringLiteral("/snap/d"));
    EXPECT_EQ(shownColour(), QColor(Qt::yellow));
}

}  // namespace
