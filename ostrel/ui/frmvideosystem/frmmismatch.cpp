/*
 * Shows a centred notice with a label that acts as a link. The dialog filters that label's events;
 * a left press posts a version query to ToolOTA and accepts the dialog without waiting for the
 * answer.
 */
#include "frmmismatch.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVariant>

#include "presk/toolota.h"

FrmMismatch::FrmMismatch(QWidget *parent) : QDialog(parent)
{
    buildForm();
    initForm();
}

void FrmMismatch::buildForm()
{
    resize(624, 175);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(9, 50, 9, 50);
    labelTips = new QLabel(this);
    labelTips->setObjectName(QStringLiteral("labelTips"));
    labelTips->setMinimumHeight(20);
    labelTips->setText(
        tr("It is detected that your tool has compatibility issues with some devices, please check for updates."));
    labelCheckUpgrade = new QLabel(this);
    labelCheckUpgrade->setObjectName(QStringLiteral("labelCheckUpgrade"));
    labelCheckUpgrade->setProperty("class", QStringLiteral("clickable "));
    labelCheckUpgrade->setText(tr("Check for Updates"));
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    grid->addWidget(labelTips, 0, 1);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    grid->addWidget(labelCheckUpgrade, 1, 1, Qt::AlignHCenter);
}

void FrmMismatch::initForm()
{
    // QLabel has no clicked signal, so the press is caught in eventFilter.
    labelCheckUpgrade->installEventFilter(this);
}

void FrmMismatch::showEvent(QShowEvent *event)
{
    labelTips->adjustSize();
    labelCheckUpgrade->adjustSize();
    QDialog::showEvent(event);
}

bool FrmMismatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == labelCheckUpgrade && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The slot is looked up by name at run time, so the spelling must match its declaration
        // exactly. Being queued, it runs from the event loop of the receiver's thread.
        QMetaObject::invokeMethod(ToolOTA::Instance(), "queryLastestVersion", Qt::QueuedConnection);
        accept();
    }
    // The press is not swallowed; the label still gets it.
    return QDialog::eventFilter(watched, event);
}
