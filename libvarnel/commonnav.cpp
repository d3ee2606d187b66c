#include "commonnav.h"

#include <QAbstractButton>
#include <QLayout>
#include <QToolButton>

#include "helper/quihelper.h"

bool CommonNav::NavMainLeft = false;
bool CommonNav::NavSubLeft = false;

void CommonNav::initNavBtn(QToolButton *btn, const QString &name, const QString &text, bool sub)
{
    if (!btn)
        return;
    btn->setObjectName(name);
    btn->setText(text);
    btn->setCheckable(true);
    if (sub) {
        btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        if (NavSubLeft) {
            btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            btn->setMinimumHeight(30);
        } else {
            btn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            btn->setMinimumHeight(80);
        }
    } else {
        btn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        if (NavMainLeft) {
            btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            btn->setMinimumWidth(115);
        } else {
            btn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            btn->setMinimumWidth(80);
        }
    }
}

void CommonNav::initNavBtnIcon(QAbstractButton *btn, const QString &icon, bool sub, int offset)
{
    const bool left = sub ? NavSubLeft : NavMainLeft;
    const int base = left ? 20 : 35;
    const int edge = base + offset == 0 ? base : base + offset;
    QUIHelper::setSvgIcon(btn, icon, base + 5, base, edge);
}

void CommonNav::initNavLayout(QWidget *widget, QLayout *layout, bool sub)
{
    if (sub || !layout)
        return;
    if (NavMainLeft) {
        const int top = (widget ? widget->height() : 0) + 6;
        layout->setContentsMargins(9, top, 9, 9);
    } else {
        layout->setContentsMargins(3, 3, 3, 3);
    }
}

void CommonNav::setIconBtn(QAbstractButton *btn, const QIcon &icon, int width, int height, int fontPixelSize)
{
    if (!btn)
        return;
    btn->setIconSize(QSize(width, height));
    btn->setIcon(icon);
    if (fontPixelSize >= 1) {
        QFont font;
        font.setPixelSize(fontPixelSize);
        btn->setFont(font);
    }
}
