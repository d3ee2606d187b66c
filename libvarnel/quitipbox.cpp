#include "quitipbox.h"

#include <QCloseEvent>
#include <QPropertyAnimation>

#include "boxgeometry.h"
#include "boxsetup.h"
#include "helper/quiconfig.h"
#include "helper/quihelper.h"
#include "helper/sharedinstance.h"
#include "ui_quitipbox.h"

namespace {

const QSize kStartSize(280, 150);
const QSize kMinimumSize(280, 150);
const QSize kMargin(20, 20);

}  // namespace

QUITipBox::QUITipBox(QWidget *parent)
    : QDialog(parent), ui(new Ui::QUITipBox)
{
    ui->setupUi(this);
    initForm();
}

QUITipBox::~QUITipBox()
{
    delete ui;
}

QUITipBox *QUITipBox::Instance()
{
    return varnel::SharedInstance<QUITipBox>::get();
}

void QUITipBox::initForm()
{
    varnel::markTitledBox(ui->QUIWidgetTitle, ui->QUILabTitle, ui->QUIWidgetMain, ui->QUILabInfo, ui->QUILabIco);

    QUIHelper::setFramelessForm(this, ui->QUIWidgetTitle, ui->QUILabIco, ui->btnMenu_Close, true, true, false, false);

    varnel::dressTipCloseButton(ui->btnMenu_Close);
    connect(ui->btnMenu_Close, &QPushButton::clicked, this, &QUITipBox::close);
    ui->QUILabInfo->setFont(varnel::tipInfoFont());

    setWindowTitle(ui->QUILabTitle->text());

    animation = varnel::makeTipSlide(this);

    closeSec = 0;
    currentSec = 0;
    lastSize = kStartSize;

    varnel::startCountDownTimer(this, &QUITipBox::countDown);
}

void QUITipBox::countDown()
{
    varnel::countDownStep(this, closeSec, &currentSec);
}

void QUITipBox::setTitleIcon(const QString &png)
{
    QUIHelper::setSvgIcon(ui->QUILabIco, png, QSize(QUIConfig::IconWidth + 2, QUIConfig::IconHeight + 2));
}

QRect QUITipBox::placementRect() const
{
    return QUIHelper::getScreenRect(!fullScreen);
}

void QUITipBox::setTip(QString title, QString tip, bool fullScreen, bool center, int timeout)
{
    closeSec = timeout;
    currentSec = 0;
    ui->QUILabCountDown->clear();
    countDown();

    this->fullScreen = fullScreen;
    varnel::fillTip(this, ui->QUILabTitle, ui->QUILabInfo, title, tip, center);

    varnel::setFixedBoxSize(this, (varnel::freshSizeHint(this) + kMargin).expandedTo(kMinimumSize), &lastSize);

    varnel::slideIntoCorner(this, animation, placementRect());
}

void QUITipBox::hide()
{
    const QRect rect = placementRect();
    const QPoint corner = varnel::tipCorner(rect, size());
    animation->stop();
    animation->setStartValue(corner);
    animation->setEndValue(QPoint(corner.x(), QUIHelper::getScreenRect(false).height()));
    animation->start();
}

void QUITipBox::closeEvent(QCloseEvent *event)
{
    closeSec = 0;
    currentSec = 0;
    QDialog::closeEvent(event);
}
