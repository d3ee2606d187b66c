/*
 * Runs an upgrade download behind a progress bar. Showing the dialog posts the start to ToolOTA,
 * whose progress signals move the bar and, once everything has arrived, trigger the installation a
 * single time. A successful installation asks the program to exit. Closing by any of the paths
 * here goes through closeEvent, which tells ToolOTA to stop.
 */
#include "frmupgrade.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVariant>
#include <QVBoxLayout>

#include "app/appevent.h"
#include "framelesswidget.h"
#include "helper/quihelper.h"
#include "presk/toolota.h"

FrmUpgrade::FrmUpgrade(QWidget *parent) : QDialog(parent)
{
    buildForm();
    initForm();
    initSignalSlots();
    // Finds on_btnMenuClose_clicked through the button's object name, so it has to follow
    // buildForm.
    QMetaObject::connectSlotsByName(this);
}

void FrmUpgrade::buildForm()
{
    resize(500, 150);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    widgetTitle = new QWidget(this);
    widgetTitle->setObjectName(QStringLiteral("QUIWidgetTitle"));
    auto *titleLayout = new QHBoxLayout(widgetTitle);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    labIco = new QLabel(widgetTitle);
    labIco->setObjectName(QStringLiteral("QUILabIco"));
    labTitle = new QLabel(widgetTitle);
    labTitle->setObjectName(QStringLiteral("QUILabTitle"));
    btnMenuClose = new QPushButton(widgetTitle);
    btnMenuClose->setObjectName(QStringLiteral("btnMenuClose"));
    btnMenuClose->setFixedSize(30, 30);
    btnMenuClose->setFlat(true);
    btnMenuClose->setFocusPolicy(Qt::NoFocus);
    titleLayout->addWidget(labIco);
    titleLayout->addWidget(labTitle, 1);
    titleLayout->addWidget(btnMenuClose);
    layout->addWidget(widgetTitle);

    widgetMain = new QWidget(this);
    widgetMain->setObjectName(QStringLiteral("QUIWidgetMain"));
    auto *mainLayout = new QVBoxLayout(widgetMain);
    progressBar = new QProgressBar(widgetMain);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    mainLayout->addWidget(progressBar);
    layout->addWidget(widgetMain, 1);
}

void FrmUpgrade::initForm()
{
    QUIHelper::setFramelessForm(this, false, false, true, false);
    frameless = new FramelessWidget(this);
    frameless->setTitleBar(widgetTitle);
    frameless->setResizeEnable(false);
    labIco->setVisible(false);
    widgetTitle->setProperty("form", QStringLiteral("titleBar"));
    labTitle->setProperty("form", QStringLiteral("titleBar"));
    labTitle->setText(tr("Download"));
    QUIHelper::setSvgIcon(btnMenuClose, QStringLiteral(":/primary/mw_close.svg"));
    btnMenuClose->setProperty("class", QStringLiteral("close"));
    widgetMain->setProperty("form", QStringLiteral("context"));
    progressBar->setProperty("form", QStringLiteral("context"));
    setWindowTitle(tr("Ostrel"));
}

void FrmUpgrade::initSignalSlots()
{
    // Cleared before the signals are connected, since downloadProgress tests it.
    installStarted = false;
    ToolOTA *ota = ToolOTA::Instance();
    connect(ota, &ToolOTA::sig_downloadProgress, this, &FrmUpgrade::downloadProgress);
    connect(ota, &ToolOTA::sig_abortUpgrade, this, &FrmUpgrade::downloadFailed);
}

void FrmUpgrade::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Queued, so the start is handled from the receiver's event loop and not inside this show
    // event.
    QMetaObject::invokeMethod(ToolOTA::Instance(), "startUpgrade", Qt::QueuedConnection);
}

void FrmUpgrade::closeEvent(QCloseEvent *event)
{
    // The direct call runs in this thread and returns before the dialog goes on closing.
    QMetaObject::invokeMethod(ToolOTA::Instance(), "stopUpgrade", Qt::DirectConnection);
    QDialog::closeEvent(event);
}

void FrmUpgrade::on_btnMenuClose_clicked()
{
    // Any answer but Yes leaves the download running. Yes goes through close, so closeEvent does
    // the stopping.
    if (QUIHelper::showMessageBoxQuestion(tr("Confirm"), tr("Are you sure you want to abort the upgrade ?")) ==
        QMessageBox::Yes) {
        close();
    }
}

void FrmUpgrade::downloadProgress(double dltotal, double dlnow)
{
    // Without a total nothing is known: no value, and never an installation.
    if (!(dltotal > 0) || !(dlnow >= 0)) {
        return;
    }
    // 25 of 200 is 12.5 percent and shows as 12. A count above the total is held at 100.
    progressBar->setValue(int(qBound(0.0, dlnow / dltotal * 100, 100.0)));
    // The raw counts decide, not the bar: 250 of 200 shows 100 but installs nothing. The flag
    // stops a repeated final report from installing again, and it stays set after a failed
    // installation.
    if (dlnow != dltotal || installStarted) {
        return;
    }
    installStarted = true;
    bool installed = false;
    // Waits until the slot has returned, because the result is needed below. Qt requires the
    // receiver to live in another thread for this; in the same thread the call would deadlock.
    QMetaObject::invokeMethod(ToolOTA::Instance(), "install", Qt::BlockingQueuedConnection,
                              Q_RETURN_ARG(bool, installed));
    if (installed) {
        emit AppEvent::Instance()->sig_exitProgram();
        close();
    }
}

void FrmUpgrade::downloadFailed()
{
    QUIHelper::showMessageBoxError(tr("Alert"), tr("Download failed!"), 0, true);
    // Reached after the message, and closeEvent then sends the stop here as well.
    close();
}
