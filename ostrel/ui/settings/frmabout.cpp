#include "frmabout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/appdata.h"
#include "licencewindow.h"
#include "presk/toolota.h"

FrmAbout::FrmAbout(QWidget *parent) : WyvFramelessDialog(parent)
{
    buildForm();
    initForm();
}

void FrmAbout::buildForm()
{
    resize(300, 200);
    setMaximumSize(300, 200);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ui.QUIWidgetTitle = new QWidget(this);
    ui.QUIWidgetTitle->setObjectName(QStringLiteral("QUIWidgetTitle"));
    ui.QUIWidgetTitle->setMinimumHeight(40);
    auto *title = new QHBoxLayout(ui.QUIWidgetTitle);
    title->setContentsMargins(0, 0, 0, 0);
    ui.QUILabIco = new QLabel(ui.QUIWidgetTitle);
    ui.QUILabIco->setObjectName(QStringLiteral("QUILabIco"));
    ui.QUILabIco->setMaximumSize(30, 30);
    ui.QUILabTitle = new QLabel(ui.QUIWidgetTitle);
    ui.QUILabTitle->setObjectName(QStringLiteral("QUILabTitle"));
    ui.btnMenuClose = new QPushButton(ui.QUIWidgetTitle);
    ui.btnMenuClose->setObjectName(QStringLiteral("btnMenuClose"));
    ui.btnMenuClose->setFixedSize(30, 30);
    ui.btnMenuClose->setFocusPolicy(Qt::NoFocus);
    title->addWidget(ui.QUILabIco);
    title->addWidget(ui.QUILabTitle, 1);
    title->addWidget(ui.btnMenuClose);
    column->addWidget(ui.QUIWidgetTitle);

    ui.QUIWidgetMain = new QWidget(this);
    ui.QUIWidgetMain->setObjectName(QStringLiteral("QUIWidgetMain"));
    auto *main = new QVBoxLayout(ui.QUIWidgetMain);
    ui.labVersion = new QLabel(ui.QUIWidgetMain);
    ui.labVersion->setObjectName(QStringLiteral("labVersion"));
    ui.labCheckUpgrade = new QLabel(tr("Check for Updates"), ui.QUIWidgetMain);
    ui.labCheckUpgrade->setObjectName(QStringLiteral("labCheckUpgrade"));
    ui.labCheckUpgrade->setMinimumHeight(30);
    ui.labCheckUpgrade->setProperty("class", QStringLiteral("clickable"));
    ui.labOSSL = new QLabel(tr("Open Source Software Licenses"), ui.QUIWidgetMain);
    ui.labOSSL->setObjectName(QStringLiteral("labOSSL"));
    ui.labOSSL->setProperty("class", QStringLiteral("clickable"));
    main->addStretch();
    main->addWidget(ui.labVersion, 0, Qt::AlignHCenter);
    main->addWidget(ui.labCheckUpgrade, 0, Qt::AlignHCenter);
    main->addWidget(ui.labOSSL, 0, Qt::AlignHCenter);
    main->addStretch();
    column->addWidget(ui.QUIWidgetMain, 1);
    QMetaObject::connectSlotsByName(this);
}

void FrmAbout::initForm()
{
    for (QWidget *part : {ui.QUIWidgetTitle, static_cast<QWidget *>(ui.btnMenuClose), ui.QUIWidgetMain}) {
        part->setProperty("form", QStringLiteral("titleBar"));
    }
    ui.btnMenuClose->setProperty("class", QStringLiteral("close"));
    ui.QUILabIco->hide();
    ui.btnMenuClose->setIcon(QIcon(QStringLiteral(":/primary/mw_close.svg")));
    ui.btnMenuClose->setIconSize(QSize(14, 14));

    setTitleBar(ui.QUIWidgetTitle);
    setResizeable(false);
    addIgnoreWidget(ui.QUILabIco);
    addIgnoreWidget(ui.QUILabTitle);

    QString version = AppData::VersionText;
    version.remove(QLatin1Char('V'), Qt::CaseSensitive);
    ui.labVersion->setText(QStringLiteral("%1 : %2").arg(tr("Version"), version));

    ui.labOSSL->installEventFilter(this);
    ui.labCheckUpgrade->installEventFilter(this);
}

void FrmAbout::on_btnMenuClose_clicked()
{
    close();
}

void FrmAbout::showEvent(QShowEvent *event)
{
    ui.labCheckUpgrade->adjustSize();
    ui.labOSSL->adjustSize();
    WyvFramelessDialog::showEvent(event);
}

bool FrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == ui.labCheckUpgrade) {
            QMetaObject::invokeMethod(ToolOTA::Instance(), "queryLastestVersion", Qt::QueuedConnection);
            accept();
        } else if (watched == ui.labOSSL) {
            // A window of our own: a desktop may have no program for a text
            // file without a suffix, and the link would then show nothing.
            // It outlives this dialog, beside the window that opened it.
            auto *licences = new LicenceWindow(AppData::LicensesPath, parentWidget());
            licences->show();
            accept();
        }
    }
    return WyvFramelessDialog::eventFilter(watched, event);
}
