/*
 * Builds the widget tree of the main window: a title bar of fixed height above a holder that takes
 * the remaining space. Each widget gets an object name, and the last step uses these names to bind
 * the window's slots, so names and slots have to change together. Qt's parent relation owns the
 * widgets; the form only keeps pointers for the window to fill in.
 */
#include "frmvideosystem_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The name is what the automatic slot binding looks for. Without a focus policy, a click on the
// button leaves the keyboard focus where it was.
QPushButton *titleButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(Ui::FrmVideoSystemClass::kButtonSize, Ui::FrmVideoSystemClass::kButtonSize);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

namespace Ui {

void FrmVideoSystemClass::setupUi(QWidget *window)
{
    window->setObjectName(QStringLiteral("FrmVideoSystemClass"));
    auto *layoutMain = new QVBoxLayout(window);
    layoutMain->setSpacing(0);
    layoutMain->setContentsMargins(0, 0, 0, 0);

    widgetTop = new QWidget(window);
    widgetTop->setObjectName(QStringLiteral("widgetTop"));
    widgetTop->setFixedHeight(kTitleBarHeight);
    auto *layoutTop = new QHBoxLayout(widgetTop);
    layoutTop->setContentsMargins(12, 0, 6, 0);
    layoutTop->setSpacing(10);

    labLogoImage = new QLabel(widgetTop);
    labLogoImage->setObjectName(QStringLiteral("labLogoImage"));
    labTitle = new QLabel(widgetTop);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    // Created without a parent; addLayout below hands it to the title bar's layout. Its stretch of
    // 1 takes the free width and so pushes the buttons to the right end.
    layoutNav = new QHBoxLayout;
    layoutNav->setObjectName(QStringLiteral("layoutNav"));
    layoutNav->setSpacing(kNavSpacing);
    layoutNav->setContentsMargins(20, 0, 0, 0);
    layoutTop->addWidget(labLogoImage);
    layoutTop->addWidget(labTitle);
    layoutTop->addLayout(layoutNav, 1);

    // Right end: the account and window buttons above the CPU text.
    auto *layoutRight = new QVBoxLayout;
    // Of the 72 pixels of the bar, the margins take 8, the buttons 30 and the spacing 2, which
    // leaves 32 for the CPU text.
    layoutRight->setContentsMargins(0, 4, 0, 4);
    layoutRight->setSpacing(2);
    auto *layoutButtons = new QHBoxLayout;
    layoutButtons->setSpacing(4);
    labelAccount = new QLabel(widgetTop);
    labelAccount->setObjectName(QStringLiteral("labelAccount"));
    btnMenuAccount = titleButton(widgetTop, "btnMenuAccount");
    btnMenuMore = titleButton(widgetTop, "btnMenuMore");
    btnMenuMin = titleButton(widgetTop, "btnMenuMin");
    btnMenuMax = titleButton(widgetTop, "btnMenuMax");
    btnMenuClose = titleButton(widgetTop, "btnMenuClose");
    layoutButtons->addStretch();
    layoutButtons->addWidget(labelAccount);
    layoutButtons->addWidget(btnMenuAccount);
    layoutButtons->addSpacing(10);
    layoutButtons->addWidget(btnMenuMore);
    layoutButtons->addWidget(btnMenuMin);
    layoutButtons->addWidget(btnMenuMax);
    layoutButtons->addWidget(btnMenuClose);
    labTips = new QLabel(widgetTop);
    labTips->setObjectName(QStringLiteral("labTips"));
    layoutRight->addLayout(layoutButtons);
    layoutRight->addWidget(labTips);
    layoutTop->addLayout(layoutRight);

    verticalWidget = new QWidget(window);
    verticalWidget->setObjectName(QStringLiteral("verticalWidget"));
    // The window adds its page stack to this layout later, through verticalWidget->layout().
    auto *layoutPages = new QVBoxLayout(verticalWidget);
    layoutPages->setSpacing(0);
    layoutPages->setContentsMargins(0, 0, 0, 0);

    layoutMain->addWidget(widgetTop);
    layoutMain->addWidget(verticalWidget, 1);

    // Has to come last, since it only finds children that already exist. It binds
    // on_btnMenuMin_clicked to the clicked signal of btnMenuMin, for example; navigation buttons
    // are created later and are connected by hand.
    QMetaObject::connectSlotsByName(window);
}

}  // namespace Ui
