#include "quisplash.h"

#include <QCloseEvent>
#include <QFont>
#include <QShowEvent>

#include "boxgeometry.h"
#include "boxsetup.h"
#include "helper/quiconfig.h"
#include "helper/quihelper.h"
#include "helper/sharedinstance.h"
#include "ui_quisplash.h"

namespace {

const QSize kStartSize(520, 120);
const QSize kMinimumSize(420, 100);
const QSize kMargin(50, 20);

}  // namespace

QUISplash::QUISplash(QWidget *parent)
    : QDialog(parent), ui(new Ui::QUISplash)
{
    ui->setupUi(this);
    initForm();
}

QUISplash::~QUISplash()
{
    delete ui;
}

QUISplash *QUISplash::Instance()
{
    return varnel::SharedInstance<QUISplash>::get();
}

void QUISplash::initForm()
{
    ui->QUIWidgetMain->setProperty("form", "context");

    QUIHelper::setFramelessForm(this, true, true, false, false);
    setWindowOpacity(0.7);

    closeSec = 0;
    currentSec = 0;
    lastSize = kStartSize;

    varnel::startCountDownTimer(this, [this] { countDown(false); });

    setInfo(QStringLiteral("请稍等, 正在疯狂努力加载中..."), QUIConfig::FontSize + 18, QUIConfig::FontSize + 5, 0,
            false);
}

void QUISplash::countDown(bool show)
{
    if (varnel::countDownStep(this, closeSec, &currentSec) && show) {
        ui->QUILabCountDown->setText(tr("Shut down countdown %1 s").arg(closeSec - currentSec + 1));
    }
}

void QUISplash::setInfo(QString info, int fontSizeMain, int fontSizeSub, int timeout, bool showCountDown)
{
    closeSec = timeout;
    currentSec = 0;
    ui->QUILabCountDown->clear();
    ui->QUILabCountDown->setVisible(showCountDown && closeSec > 0);
    countDown(showCountDown);

    QFont font = this->font();
    if (fontSizeMain > 0) {
        font.setPixelSize(fontSizeMain);
        ui->QUILabInfo->setFont(font);
    }
    if (fontSizeSub > 0) {
        font.setPixelSize(fontSizeSub);
        ui->QUILabCountDown->setFont(font);
    }
    ui->QUILabInfo->setText(info);

    varnel::setFixedBoxSize(this, (varnel::freshSizeHint(this) + kMargin).expandedTo(kMinimumSize), &lastSize);
}

void QUISplash::closeEvent(QCloseEvent *event)
{
    closeSec = 0;
    currentSec = 0;
    QDialog::closeEvent(event);
}

void QUISplash::showEvent(QShowEvent *event)
{
    QUIHelper::setFormInCenter(this);
    QDialog::showEvent(event);
}
