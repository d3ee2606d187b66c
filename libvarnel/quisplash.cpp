#include "quisplash.h"

#include <QCloseEvent>
#include <QFont>
#include <QShowEvent>
#include <QTimer>

#include "helper/quiconfig.h"
#include "helper/quihelper.h"
#include "boxgeometry.h"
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

    auto *timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, [this] { countDown(false); });
    timer->start();

    setInfo(QStringLiteral("请稍等, 正在疯狂努力加载中..."), QUIConfig::FontSize + 18, QUIConfig::FontSize + 5, 0,
            false);
}

void QUISplash::countDown(bool show)
{
    if (closeSec == 0) {
        return;
    }
    if (currentSec < closeSec) {
        currentSec++;
    } else {
        close();
    }
    if (show) {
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

    QSize size = (varnel::freshSizeHint(this) + kMargin).expandedTo(kMinimumSize);
    if (size == lastSize) {
        size.rwidth() += 1;
    }
    lastSize = size;
    setFixedSize(size);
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
