#include "boxsetup.h"

#include <QDialog>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>

#include "boxgeometry.h"
#include "helper/quiconfig.h"
#include "helper/quihelper.h"

namespace varnel {

void markTitledBox(QWidget *titleBar, QWidget *titleLabel, QWidget *mainArea, QWidget *context, QWidget *titleIcon)
{
    titleBar->setProperty("form", "titleBar");
    titleLabel->setProperty("form", "titleBar");
    mainArea->setProperty("form", "context");
    context->setProperty("form", "context");
    titleIcon->setVisible(false);
}

void dressTipCloseButton(QPushButton *button)
{
    button->setProperty("btnMenuClose", true);
    QUIHelper::setSvgIcon(button, QStringLiteral(":/primary/mw_close.svg"), QUIConfig::IconWidth,
                          QUIConfig::IconHeight, QUIConfig::IconSize);
}

QPropertyAnimation *makeTipSlide(QDialog *box)
{
    auto *slide = new QPropertyAnimation(box, "pos", box);
    slide->setDuration(kTipSlideMs);
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    return slide;
}

void fillTip(QDialog *box, QLabel *titleLabel, QLabel *infoLabel, const QString &title, const QString &tip,
             bool center)
{
    titleLabel->setText(title);
    infoLabel->setText(tip);
    infoLabel->setAlignment(center ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    box->setWindowTitle(titleLabel->text());
}

bool countDownStep(QWidget *box, int closeSec, int *currentSec)
{
    if (closeSec == 0) {
        return false;
    }
    if (*currentSec < closeSec) {
        ++*currentSec;
    } else {
        box->close();
    }
    return true;
}

}  // namespace varnel
