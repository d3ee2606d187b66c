#include "quitipbox.h"

#include <QCloseEvent>
#include <QFont>
#include <QPropertyAnimation>
#include <QTimer>

#include "helper/quiconfig.h"
#include "helper/quihelper.h"
#include "helper/sharedinstance.h"
#include "boxgeometry.h"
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
    ui->QUIWidgetTitle->setProperty("form", "titleBar");
    ui->QUILabTitle->setProperty("form", "titleBar");
    ui->QUIWidgetMain->setProperty("form", "context");
    ui->QUILabInfo->setProperty("form", "context");
    ui->QUILabIco->setVisible(false);

    QUIHelper::setFramelessForm(this, ui->QUIWidgetTitle, ui->QUILabIco, ui->btnMenu_Close, true, true, false, false);

    ui->btnMenu_Close->setProperty("btnMenuClose", true);
    QUIHelper::setSvgIcon(ui->btnMenu_Close, QStringLiteral(":/primary/mw_close.svg"), QUIConfig::IconWidth,
                          QUIConfig::IconHeight, QUIConfig::IconSize);
    connect(ui->btnMenu_Close, &QPushButton::clicked, this, &QUITipBox::close);
    ui->QUILabInfo->setFont(varnel::tipInfoFont());

    setWindowTitle(ui->QUILabTitle->text());

    animation = new QPropertyAnimation(this, "pos", this);
    animation->setDuration(varnel::kTipSlideMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);

    closeSec = 0;
    currentSec = 0;
    lastSize = kStartSize;

    auto *timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &QUITipBox::countDown);
    timer->start();
}

void QUITipBox::countDown()
{
    if (closeSec == 0) {
        return;
    }
    if (currentSec < closeSec) {
        currentSec++;
    } else {
        close();
    }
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
    ui->QUILabTitle->setText(title);
    ui->QUILabInfo->setText(tip);
    ui->QUILabInfo->setAlignment(center ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    setWindowTitle(ui->QUILabTitle->text());

    QSize size = (varnel::freshSizeHint(this) + kMargin).expandedTo(kMinimumSize);
    if (size == lastSize) {
        size.rwidth() += 1;
    }
    lastSize = size;
    setFixedSize(size);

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
