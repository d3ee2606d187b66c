#include "quitipbox2.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPropertyAnimation>
#include <QShowEvent>
#include <QtMath>

#include <limits>

#include "boxgeometry.h"
#include "boxsetup.h"
#include "helper/quihelper.h"
#include "helper/sharedinstance.h"
#include "ui_quitipbox2.h"

namespace {

const QSize kFixedSize(330, 200);

}  // namespace

QUITipBox2::QUITipBox2(QWidget *parent)
    : QDialog(parent), ui(new Ui::QUITipBox2Class)
{
    ui->setupUi(this);
    initForm();
}

QUITipBox2::~QUITipBox2()
{
    delete ui;
}

QUITipBox2 *QUITipBox2::Instance()
{
    return varnel::SharedInstance<QUITipBox2>::get();
}

void QUITipBox2::initForm()
{
    varnel::markTitledBox(ui->QUIWidgetTitle, ui->QUILabTitle, ui->QUIWidgetMain, ui->QUILabInfo, ui->QUILabIco);

    QUIHelper::setFramelessForm(this, ui->QUIWidgetTitle, ui->QUILabIco, ui->btnMenuClose, true, true, false, false);

    varnel::dressTipCloseButton(ui->btnMenuClose);
    connect(ui->btnMenuClose, &QPushButton::clicked, this, &QUITipBox2::close);
    ui->QUILabInfo->setFont(varnel::tipInfoFont());

    setWindowTitle(ui->QUILabTitle->text());

    animation = varnel::makeTipSlide(this);

    opacityAnimation = new QPropertyAnimation(this, "windowOpacity", this);
    opacityAnimation->setStartValue(1.0);
    opacityAnimation->setEndValue(0.0);
    opacityAnimation->setEasingCurve(QEasingCurve::InQuint);
    connect(opacityAnimation, &QPropertyAnimation::valueChanged, this, [this](const QVariant &value) {
        if (qRound(value.toDouble()) == 0) {
            QWidget::hide();
        }
    });

    lastSize = kFixedSize;
}

void QUITipBox2::setTip(QString title, QString tip, bool fullScreen, bool center, int timeout)
{
    this->fullScreen = fullScreen;
    varnel::fillTip(this, ui->QUILabTitle, ui->QUILabInfo, title, tip, center);

    // Let the new text be laid out once before the size is fixed again.
    QCoreApplication::processEvents();
    lastSize = kFixedSize;
    setFixedSize(kFixedSize);

    varnel::slideIntoCorner(this, animation, QUIHelper::getScreenRect(!fullScreen));

    // In range for the animation: a negative time fades in 0 ms, a huge one
    // is capped instead of overflowing.
    closeMs = static_cast<int>(qBound<qint64>(0, qint64(timeout) * 1000, std::numeric_limits<int>::max()));
    opacityAnimation->stop();
    opacityAnimation->setDuration(closeMs);
    opacityAnimation->start();
}

void QUITipBox2::closeEvent(QCloseEvent *event)
{
    opacityAnimation->stop();
    QDialog::closeEvent(event);
}

void QUITipBox2::enterEvent(QEvent *event)
{
    // Restarting puts the opacity back to 1; pausing at once keeps it there.
    opacityAnimation->stop();
    opacityAnimation->start();
    if (opacityAnimation->state() == QAbstractAnimation::Running) {
        opacityAnimation->pause();
    }
    QDialog::enterEvent(event);
}

void QUITipBox2::leaveEvent(QEvent *event)
{
    if (opacityAnimation->state() == QAbstractAnimation::Paused) {
        opacityAnimation->resume();
    }
    QDialog::leaveEvent(event);
}

void QUITipBox2::showEvent(QShowEvent *event)
{
    move(varnel::tipCorner(QUIHelper::getScreenRect(true), size()));
    setAttribute(Qt::WA_Mapped);
    QDialog::showEvent(event);
}
