#include "frmconfig.h"

#include <QHBoxLayout>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>

#include "app/appdata.h"
#include "commonnav.h"
#include "frmalarmconfig.h"
#include "frmpathconfig.h"
#include "frmprimaryconfig.h"
#include "frmtimeconfig.h"

FrmConfig::FrmConfig(QWidget *parent) : QWidget(parent)
{
    buildForm();
    initForm();
    initWidget();
    initNav();
}

void FrmConfig::buildForm()
{
    resize(600, 400);
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    widgetLeft = new QWidget(this);
    widgetLeft->setObjectName(QStringLiteral("widgetLeft"));
    layoutNav = new QVBoxLayout(widgetLeft);
    layoutNav->setObjectName(QStringLiteral("layoutNav"));
    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    layout->addWidget(widgetLeft);
    layout->addWidget(stackedWidget);
}

void FrmConfig::initForm()
{
    widgetLeft->setProperty("form", QStringLiteral("subNav"));
    widgetLeft->setFixedWidth(160);
}

void FrmConfig::initWidget()
{
    QList<QWidget *> pages{new FrmPrimaryConfig, new FrmPathConfig, new FrmTimeConfig};
    if (AppData::LoginMethod == 0) {
        pages << new FrmAlarmConfig;
    }
    for (QWidget *page : pages) {
        page->setProperty("form", QStringLiteral("context"));
        stackedWidget->addWidget(page);
    }
}

void FrmConfig::initNav()
{
    struct Nav {
        const char *name;
        QString text;
        const char *icon;
    };
    QList<Nav> navs{{"btnPrimaryConfig", tr("Primary Config"), ":/primary/nav_primary.svg"},
                    {"btnPathConfig", tr("Path Config"), ":/primary/nav_path.svg"},
                    {"btnTimeConfig", tr("Time Config"), ":/primary/nav_time.svg"}};
    if (AppData::LoginMethod == 0) {
        navs.append({"btnAlarmConfig", tr("Alarm Config"), ":/primary/nav_alarm.svg"});
    }
    for (const Nav &nav : navs) {
        auto *btn = new QToolButton(widgetLeft);
        btn->setProperty("class", QStringLiteral("navigation"));
        CommonNav::initNavBtn(btn, QString::fromLatin1(nav.name), nav.text, true);
        CommonNav::initNavBtnIcon(btn, QString::fromLatin1(nav.icon), true, 0);
        connect(btn, &QToolButton::clicked, this, &FrmConfig::buttonClicked);
        layoutNav->addWidget(btn);
        btns.append(btn);
    }
    layoutNav->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    btns.first()->click();
}

void FrmConfig::buttonClicked()
{
    auto *sender = qobject_cast<QToolButton *>(this->sender());
    const int index = btns.indexOf(sender);
    stackedWidget->setCurrentIndex(index);
    for (QToolButton *btn : btns) {
        btn->setChecked(btn == sender);
    }
}
