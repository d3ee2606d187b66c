#include "quimessagebox.h"

#include <QCloseEvent>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSvgRenderer>

#include "boxgeometry.h"
#include "boxsetup.h"
#include "helper/quiconfig.h"
#include "helper/quihelper.h"
#include "helper/sharedinstance.h"
#include "ui_quimessagebox.h"

namespace {

const QSize kStartSize(280, 150);
const QSize kMinimumSize(280, 150);
const QSize kInfoMargin(100, 120);

bool isLoadablePicture(const QString &file)
{
    return QFile::exists(file) && QSvgRenderer(file).isValid();
}

}  // namespace

QUIMessageBox::QUIMessageBox(QWidget *parent)
    : QDialog(parent), ui(new Ui::QUIMessageBox)
{
    ui->setupUi(this);
    initForm();
}

QUIMessageBox::~QUIMessageBox()
{
    delete ui;
}

QUIMessageBox *QUIMessageBox::Instance()
{
    return varnel::SharedInstance<QUIMessageBox>::get();
}

void QUIMessageBox::initForm()
{
    varnel::markTitledBox(ui->QUIWidgetTitle, ui->QUILabTitle, ui->QUIWidgetMain, ui->frame, ui->QUILabIco);

    QUIHelper::setFramelessForm(this, ui->QUIWidgetTitle, ui->QUILabIco, ui->btnMenu_Close, true, true, false, false);

    connect(ui->btnMenu_Close, &QPushButton::clicked, this, &QUIMessageBox::on_btnCancel_clicked);
    ui->QUILabIconMain->setFixedSize(30, 30);
    const QList<QPushButton *> buttons = ui->frame->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        button->setMinimumWidth(80);
        button->setIconSize(QSize(18, 18));
    }

    setWindowTitle(ui->QUILabTitle->text());

    closeSec = 0;
    currentSec = 0;
    lastSize = kStartSize;

    varnel::startCountDownTimer(this, &QUIMessageBox::countDown);
}

void QUIMessageBox::countDown()
{
    if (varnel::countDownStep(this, closeSec, &currentSec)) {
        ui->QUILabCountDown->setText(tr("Shutdown countdown %1 s").arg(closeSec - currentSec + 1));
    }
}

void QUIMessageBox::on_btnOk_clicked()
{
    done(QMessageBox::Yes);
    close();
}

void QUIMessageBox::on_btnCancel_clicked()
{
    done(QMessageBox::No);
    close();
}

void QUIMessageBox::setIconMsg(QString png)
{
    if (isLoadablePicture(png)) {
        QUIHelper::setSvgIcon(ui->QUILabIconMain, png);
    }
}

void QUIMessageBox::setTitleIcon(const QString &png)
{
    QUIHelper::setSvgIcon(ui->QUILabIco, png, QSize(QUIConfig::IconWidth + 2, QUIConfig::IconHeight + 2));
}

void QUIMessageBox::setMessage(QString title, QString msg, int type, int timeout)
{
    closeSec = timeout;
    currentSec = 0;
    ui->QUILabCountDown->clear();
    countDown();

    ui->QUILabTitle->setText(title);
    switch (type) {
    case 0:
        setIconMsg(QStringLiteral(":/primary/info-sign.svg"));
        ui->btnCancel->setVisible(false);
        ui->btnMenu_Close->setVisible(false);
        break;
    case 1:
        setIconMsg(QStringLiteral(":/primary/question-sign.svg"));
        ui->btnMenu_Close->setVisible(false);
        break;
    case 2:
        setIconMsg(QStringLiteral(":/primary/warning-sign.svg"));
        ui->btnCancel->setVisible(false);
        ui->btnMenu_Close->setVisible(false);
        break;
    case 3:
        setIconMsg(QStringLiteral(":/primary/error-sign.svg"));
        ui->btnCancel->setVisible(false);
        ui->btnMenu_Close->setVisible(false);
        break;
    default:
        break;
    }
    ui->QUILabInfo->setText(msg);
    setWindowTitle(ui->QUILabTitle->text());

    // A size equal to the last one is widened by a pixel so that the box is
    // laid out again for the new text.
    varnel::setFixedBoxSize(this, (ui->QUILabInfo->sizeHint() + kInfoMargin).expandedTo(kMinimumSize), &lastSize);
}

void QUIMessageBox::closeEvent(QCloseEvent *event)
{
    closeSec = 0;
    currentSec = 0;
    QDialog::closeEvent(event);
}

void QUIMessageBox::showEvent(QShowEvent *event)
{
    QUIHelper::centerBaseForm = nullptr;
    QUIHelper::setFormInCenter(this);
    QDialog::showEvent(event);
    activateWindow();
}
