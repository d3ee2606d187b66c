#include "frmselectgroup.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "frmclass.h"
#include "ipc/ipchelper.h"

FrmSelectGroup::FrmSelectGroup(QWidget *parent) : QDialog(parent)
{
    buildForm();
    initForm();
}

void FrmSelectGroup::buildForm()
{
    resize(375, 227);
    setWindowTitle(QStringLiteral("FrmSelectGroup"));
    auto *grid = new QGridLayout(this);
    auto *label = new QLabel(tr("Group Name"), this);
    label->setObjectName(QStringLiteral("label"));
    comboBoxGroup = new QComboBox(this);
    comboBoxGroup->setObjectName(QStringLiteral("comboBoxGroup"));
    comboBoxGroup->setMinimumSize(120, 30);
    grid->addWidget(label, 0, 0, Qt::AlignRight);
    grid->addWidget(comboBoxGroup, 0, 1);

    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    auto *cancel = new QPushButton(tr("CANCEL"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {ok, cancel}) {
        b->setFixedSize(100, 35);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, 1, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &FrmSelectGroup::on_btnOK_clicked);
    connect(cancel, &QPushButton::clicked, this, &FrmSelectGroup::on_btnCancel_clicked);
}

void FrmSelectGroup::initForm()
{
    comboBoxGroup->clear();
    comboBoxGroup->addItems(IPCHelper::getGroupNames());
    comboBoxGroup->setCurrentIndex(0);
}

QString FrmSelectGroup::groupName() const
{
    return comboBoxGroup->currentText();
}

void FrmSelectGroup::on_btnOK_clicked()
{
    accept();
}

void FrmSelectGroup::on_btnCancel_clicked()
{
    reject();
}

bool runGroupChooser(QWidget *parent, QString &group)
{
    FrmClass<FrmSelectGroup> shell(parent);
    QUIWidgetData data;
    data.title = FrmSelectGroup::tr("Select Group");
    data.titleHeight = 35;
    shell.setWidgetData(data);
    // The form deletes itself when it closes.
    QPointer<FrmSelectGroup> form = shell.form;
    if (shell.exec() == 0 || !form) {
        return false;
    }
    group = form->groupName();
    return true;
}
