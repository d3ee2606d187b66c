#include "frmaddrecorddev.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "addrecordtable/addrecordtableview.h"
#include "ipc/ipcevent.h"

FrmAddRecordDev::FrmAddRecordDev(QWidget *parent) : QWidget(parent)
{
    buildWidgets();
    initForm();
    QMetaObject::connectSlotsByName(this);
}

void FrmAddRecordDev::buildWidgets()
{
    setObjectName(QStringLiteral("FrmAddRecordDev"));
    setProperty("class", "shadow");
    auto *outer = new QVBoxLayout(this);
    widgetWork = new QWidget(this);
    widgetWork->setObjectName(QStringLiteral("widgetWork"));
    widgetWork->setProperty("class", "shadowWork");
    widgetWork->setMaximumWidth(1000);
    outer->addWidget(widgetWork);
    auto *work = new QVBoxLayout(widgetWork);
    labTitle = new QLabel(tr("Add Record Device"), widgetWork);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    work->addWidget(labTitle);
    widget = new QWidget(widgetWork);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setProperty("class", "shadowWork");
    auto *inner = new QVBoxLayout(widget);
    tableView = new AddRecordTableView(widget);
    tableView->setObjectName(QStringLiteral("tableView"));
    inner->addWidget(tableView);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnAdd = new QPushButton(tr("Add"), widget);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnCancel = new QPushButton(tr("Cancel"), widget);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *button : {btnAdd, btnCancel}) {
        button->setFixedSize(100, 35);
        buttons->addWidget(button);
    }
    inner->addLayout(buttons);
    work->addWidget(widget, 1);
}

void FrmAddRecordDev::initForm()
{
    setAttribute(Qt::WA_StyledBackground);
    labTitle->setProperty("form", "titleBar");
    hide();
}

void FrmAddRecordDev::on_btnAdd_clicked()
{
    emit IPCEvent::Instance()->sig_addToRecordSchedule(tableView->getCheckedSerialNumbers());
    hide();
}

void FrmAddRecordDev::on_btnCancel_clicked()
{
    hide();
}
