// The banner strip: defaults and its style sheet, building buttons in a row
// or a column, the click toggle table, state changes from outside, the info
// text, and the video widget showing it on hover.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "bannerwidget.h"
#include "videowidget/testvideowidget.h"
#define MELTRA_TEST_WIDGET_APPLICATION
#include "support/testapplication.h"

namespace {

using meltra_test::TestVideoWidget;

::testing::Environment* const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new meltra_test::TestApplicationOf<QApplication>);

const QString kMic = QStringLiteral(":/primary/mic.svg");
const QString kVolume = QStringLiteral(":/primary/volume.svg");

// The colour in the middle of a button's icon; invalid without an icon.
QColor iconColour(const QPushButton* button) {
    if (button->icon().isNull()) return QColor();
    return button->icon().pixmap(QSize(16, 16)).toImage().pixelColor(8, 8);
}

BannerPara twoButtons(int position = 0) {
    BannerPara p;
    p.position = position;
    p.icons = QStringList{kMic, kVolume};
    p.names = QStringList{QStringLiteral("cam1_btnTalk"), QStringLiteral("cam1_btnSound")};
    p.tips = QStringList{QStringLiteral("talk"), QStringLiteral("sound")};
    return p;
}

struct Banner {
    explicit Banner(const BannerPara& p = twoButtons()) {
        b.setObjectName(QStringLiteral("bannerWidget"));
        b.setBannerPara(p);
        b.initButton();
    }
    QPushButton* button(const QString& name) { return b.findChild<QPushButton*>(name); }
    QList<QPushButton*> buttons() { return b.findChildren<QPushButton*>(); }
    BannerWidget b;
};

TEST(BannerWidget, DefaultsAndTheStyleSheet) {
    const BannerPara p;
    EXPECT_EQ(p.margins, QMargins(5, 0, 3, 0));
    EXPECT_EQ(p.spacing, 2);
    EXPECT_EQ(p.bgAlpha, 100);
    EXPECT_EQ(p.bgColor, QColor("#333333"));
    EXPECT_EQ(p.textColor, QColor("#FFFFFF"));
    EXPECT_EQ(p.pressColor, QColor("#5EC7D9"));
    EXPECT_EQ(p.position, 0);
    EXPECT_TRUE(p.icons.isEmpty() && p.names.isEmpty() && p.tips.isEmpty() && p.text.isEmpty());

    BannerWidget b;
    EXPECT_TRUE(b.testAttribute(Qt::WA_StyledBackground));
    EXPECT_EQ(b.property("form").toString(), QStringLiteral("banner"));
    EXPECT_EQ(b.styleSheet(),
              QStringLiteral("#bannerWidget{background:rgba(51,51,51,100);border:none;}"
                             "QLabel{margin:0px;padding:0px;}"
                             "QPushButton,QLabel{color:#ffffff;}"
                             "QPushButton:pressed{color:#5ec7d9;}"
                             "QPushButton{border:none;padding:0px;background:rgba(0,0,0,0);}"));
    EXPECT_TRUE(b.findChildren<QPushButton*>().isEmpty());

    // setBannerPara alone changes neither the style nor the buttons.
    BannerPara other = twoButtons();
    other.bgAlpha = 7;
    b.setBannerPara(other);
    EXPECT_TRUE(b.styleSheet().startsWith(QStringLiteral("#bannerWidget{background:rgba(51,51,51,100);")));
    EXPECT_TRUE(b.findChildren<QPushButton*>().isEmpty());
    EXPECT_EQ(b.getBannerPara().bgAlpha, 7);
    b.initStyle();
    EXPECT_TRUE(b.styleSheet().startsWith(QStringLiteral("#bannerWidget{background:rgba(51,51,51,7);")));
}

TEST(BannerWidget, ARowStartsWithTheLabelAndHasNarrowButtons) {
    Banner banner;
    auto* row = qobject_cast<QHBoxLayout*>(banner.b.layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->contentsMargins(), QMargins(5, 0, 3, 0));
    EXPECT_EQ(row->spacing(), 2);
    ASSERT_EQ(row->count(), 3);
    EXPECT_NE(qobject_cast<QLabel*>(row->itemAt(0)->widget()), nullptr);
    const QStringList names = {QStringLiteral("cam1_btnTalk"), QStringLiteral("cam1_btnSound")};
    const QStringList tips = {QStringLiteral("talk"), QStringLiteral("sound")};
    for (int i = 0; i < 2; ++i) {
        auto* button = qobject_cast<QPushButton*>(row->itemAt(i + 1)->widget());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), names[i]);
        EXPECT_EQ(button->toolTip(), tips[i]);
        EXPECT_EQ(button->minimumWidth(), 20);
        EXPECT_EQ(button->maximumWidth(), 20);
        EXPECT_EQ(button->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(iconColour(banner.button(names[0])).rgb(), meltra_test::micColour().rgb());
    EXPECT_EQ(iconColour(banner.button(names[1])).rgb(), meltra_test::volumeColour().rgb());
}

TEST(BannerWidget, PositionThreeGivesABottomColumnWithoutTheLabel) {
    Banner banner(twoButtons(3));
    auto* column = qobject_cast<QVBoxLayout*>(banner.b.layout());
    ASSERT_NE(column, nullptr);
    ASSERT_EQ(column->count(), 3);
    EXPECT_NE(column->itemAt(0)->spacerItem(), nullptr) << "a stretch first";
    for (QPushButton* button : banner.buttons()) {
        EXPECT_EQ(button->minimumHeight(), 20);
        EXPECT_EQ(button->maximumHeight(), 20);
        EXPECT_EQ(button->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
    banner.b.resize(25, 300);
    banner.b.show();
    EXPECT_TRUE(banner.b.findChild<QLabel*>()->isHidden());
    EXPECT_EQ(banner.button(QStringLiteral("cam1_btnSound"))->geometry().bottom(), 299);
    EXPECT_GT(banner.button(QStringLiteral("cam1_btnTalk"))->geometry().top(), 250);
}

TEST(BannerWidget, ListsOfDifferentLengthsKeepThePreviousButtons) {
    Banner banner;
    BannerPara p = banner.b.getBannerPara();
    p.names << QStringLiteral("cam1_btnSnap");
    p.tips << QStringLiteral("snap");
    banner.b.setBannerPara(p);
    banner.b.initButton();
    EXPECT_EQ(banner.buttons().size(), 2);
    EXPECT_NE(banner.button(QStringLiteral("cam1_btnTalk")), nullptr);

    // Equal lengths rebuild; a short tips list leaves the tip empty.
    p.icons << kMic;
    p.tips = QStringList{};
    banner.b.setBannerPara(p);
    banner.b.initButton();
    EXPECT_EQ(banner.buttons().size(), 3);
    EXPECT_EQ(banner.button(QStringLiteral("cam1_btnSnap"))->toolTip(), QString());
}

TEST(BannerWidget, ClicksFollowTheToggleTable) {
    struct Row {
        const char* name;
        const char* after;
        QColor icon;  // invalid: unchanged
    };
    const Row rows[] = {
        {"cam1_btnSound", "cam1_btnMuted", meltra_test::closeVolumeColour()},
        {"cam1_btnMuted", "cam1_btnSound", meltra_test::volumeColour()},
        {"cam1_btnTalk", "cam1_btnTalkMuted", meltra_test::micCloseColour()},
        {"cam1_btnTalkMuted", "cam1_btnTalk", meltra_test::micColour()},
        {"Talk_btnTalk", "TalkMuted_btnTalkMuted", meltra_test::micCloseColour()},
        {"cam1_btnsound", "cam1_btnsound", QColor()},
        {"cam1_btnSnap", "cam1_btnSnap", QColor()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BannerPara p;
        p.icons = QStringList{QStringLiteral(":/primary/digital-zoom.svg")};
        p.names = QStringList{QLatin1String(row.name)};
        p.tips = QStringList{QString()};
        Banner banner(p);
        QSignalSpy spy(&banner.b, qOverload<QString>(&BannerWidget::btnClicked));
        QPushButton* button = banner.buttons().value(0);
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toString(), QLatin1String(row.after));
        EXPECT_EQ(button->objectName(), QLatin1String(row.after));
        const QColor want = row.icon.isValid() ? row.icon : meltra_test::zoomCursorColour();
        EXPECT_EQ(iconColour(button).rgb(), want.rgb());
    }
}

TEST(BannerWidget, TheVideoWidgetPassesClicksOn) {
    TestVideoWidget w;
    WidgetPara p;
    p.bannerPara = twoButtons();
    w.setWidgetPara(p);
    QSignalSpy spy(&w, &AbstractVideoWidget::sig_btnClicked);
    auto* sound = w.banner()->findChild<QPushButton*>(QStringLiteral("cam1_btnSound"));
    ASSERT_NE(sound, nullptr);
    sound->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("cam1_btnMuted"));
}

TEST(BannerWidget, OutsideStateChangesRenameTheFirstMatchingButton) {
    BannerPara p;
    p.icons = QStringList{kMic};
    p.names = QStringList{QStringLiteral("cam1_btnTalk")};
    p.tips = QStringList{QString()};
    Banner noSound(p);
    QSignalSpy quiet(&noSound.b, qOverload<QString>(&BannerWidget::btnClicked));
    noSound.b.receiveMuted(true);
    noSound.b.receiveMuted(false);
    noSound.b.receivePlayFinsh();
    EXPECT_EQ(noSound.buttons().value(0)->objectName(), QStringLiteral("cam1_btnTalk"));
    EXPECT_EQ(iconColour(noSound.buttons().value(0)).rgb(), meltra_test::micColour().rgb());
    EXPECT_EQ(quiet.count(), 0);

    Banner banner;
    QSignalSpy spy(&banner.b, qOverload<QString>(&BannerWidget::btnClicked));
    banner.b.receiveMuted(true);
    QPushButton* muted = banner.button(QStringLiteral("cam1_btnMuted"));
    ASSERT_NE(muted, nullptr);
    EXPECT_EQ(iconColour(muted).rgb(), meltra_test::closeVolumeColour().rgb());
    banner.b.receivePlayFinsh();
    EXPECT_EQ(muted->objectName(), QStringLiteral("cam1_btnSound"));
    EXPECT_EQ(iconColour(muted).rgb(), meltra_test::volumeColour().rgb());
    banner.b.receiveMuted(true);
    banner.b.receiveMuted(false);
    EXPECT_EQ(muted->objectName(), QStringLiteral("cam1_btnSound"));
    banner.b.changeStatus(QStringLiteral("Nothing"), QStringLiteral("Else"), kMic);
    EXPECT_EQ(spy.count(), 0) << "state changes from outside report nothing";
}

TEST(BannerWidget, InfoTextComesBackWithARecorderStateChange) {
    Banner banner;
    auto* label = banner.b.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    banner.b.showInfo(QStringLiteral("Front door"));
    EXPECT_EQ(label->text(), QStringLiteral("Front door"));
    label->setText(QStringLiteral("something else"));
    banner.b.recorderStateChanged(RECORDER_RECORDING, QStringLiteral("/tmp/a.mp4"));
    EXPECT_EQ(label->text(), QStringLiteral("Front door"));
}

void sendEnterLeave(QWidget& w, QEvent::Type type) {
    QEvent e(type);
    QCoreApplication::sendEvent(&w, &e);
}

TEST(BannerWidget, HoverShowsTheBannerOnlyOverAPlayingPicture) {
    struct Row {
        const char* name;
        bool running, bannerVisible, audioOnly;
        int width;
        bool shown;
    };
    const Row rows[] = {
        {"playing video", true, true, false, 640, true},
        {"not running", false, true, false, 640, false},
        {"banner not wanted", true, false, false, 640, false},
        {"audio only", true, true, true, 640, false},
        {"no picture size", true, true, false, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestVideoWidget w;
        WidgetPara p;
        p.bannerVisible = row.bannerVisible;
        p.bannerPara = twoButtons();
        p.bannerPara.text = QStringLiteral("Gate 2");
        w.setWidgetPara(p);
        w.resize(320, 240);
        w.show();
        w.setRunning(row.running);
        w.setPicture(row.width, 480, -1, row.audioOnly);
        sendEnterLeave(w, QEvent::Enter);
        EXPECT_EQ(w.banner()->isVisible(), row.shown);
        if (row.shown) {
            EXPECT_EQ(w.banner()->findChild<QLabel*>()->text(), QStringLiteral("Gate 2"));
        }
        sendEnterLeave(w, QEvent::Leave);
        EXPECT_FALSE(w.banner()->isVisible());
    }
}

TEST(BannerWidget, HoverWithZoomSetsTheZoomCursor) {
    TestVideoWidget w;
    w.setDigitalZoom(true);
    sendEnterLeave(w, QEvent::Enter);
    EXPECT_EQ(w.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(w.cursor().hotSpot(), QPoint(10, 10));
    sendEnterLeave(w, QEvent::Leave);
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
