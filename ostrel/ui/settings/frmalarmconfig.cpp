#include "frmalarmconfig.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/appdata.h"
#include "app/appevent.h"
#include "settingssave.h"
#include "toggleswitch.h"

FrmAlarmConfig::FrmAlarmConfig(QWidget *parent) : QWidget(parent)
{
    buildForm();
    initForm();
}

void FrmAlarmConfig::buildForm()
{
    resize(1019, 578);
    QWidget *widgetAlarm = settingssave::buildPageFrame(this, QStringLiteral("widgetAlarm"));
    widgetAlarm->setMaximumWidth(700);
    auto *column = new QVBoxLayout(widgetAlarm);

    auto *group = new QGroupBox(tr("Alarm Config"), widgetAlarm);
    group->setObjectName(QStringLiteral("groupBoxBox"));
    group->setMinimumWidth(550);
    auto *grid = new QGridLayout(group);
    struct Row {
        int row;
        const char *label;
        QString labelText;
        QCheckBox **box;
        const char *boxName;
        const char *note;
        QString noteText;
    };
    const Row table[2] = {
        {0, "label", tr("Show Alarm Status "), &cbAlarmStatus, "cbAlarmStatus", "label_3",
         tr("( Effective immediately )")},
        {2, "label_2", tr("Alarm Popup"), &cbAlarmPopup, "cbAlarmPopup", "label_4",
         tr("( The next alarm takes effect )")},
    };
    for (const Row &r : table) {
        auto *label = new QLabel(r.labelText, group);
        label->setObjectName(QString::fromLatin1(r.label));
        auto *box = new ToggleSwitch(group);
        box->setObjectName(QString::fromLatin1(r.boxName));
        *r.box = box;
        auto *note = new QLabel(r.noteText, group);
        note->setObjectName(QString::fromLatin1(r.note));
        grid->addWidget(label, r.row, 0);
        grid->addWidget(box, r.row, 1);
        grid->addWidget(note, r.row, 2);
    }
    column->addWidget(group);

    settingssave::addSaveButton(widgetAlarm, column);
    QMetaObject::connectSlotsByName(this);
}

void FrmAlarmConfig::initForm()
{
    loadConfig();
}

void FrmAlarmConfig::showEvent(QShowEvent *event)
{
    loadConfig();
    QWidget::showEvent(event);
}

void FrmAlarmConfig::loadConfig()
{
    const SystemOthersConfig others = AppData::systemConfig().others;
    cbAlarmStatus->setChecked(others.ShowAlarmHint);
    cbAlarmPopup->setChecked(others.AlarmPopup);
}

void FrmAlarmConfig::on_btnSave_clicked()
{
    SystemConfig config = AppData::systemConfig();
    config.others.ShowAlarmHint = cbAlarmStatus->isChecked();
    config.others.AlarmPopup = cbAlarmPopup->isChecked();
    emit AppEvent::Instance()->sig_notifyAlarmTipsEnabed(config.others.ShowAlarmHint);
    emit AppEvent::Instance()->sig_notifyAlarmPopup(config.others.AlarmPopup);
    settingssave::saveSystemConfig(config, true);
}
