#include "frmtimeconfig.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/appdata.h"
#include "app/appevent.h"
#include "settingssave.h"
#include "toggleswitch.h"

namespace {

struct SpinRow {
    const char *label;
    QString labelText;
    QSpinBox **box;
    const char *boxName;
    int min;
    int max;
    const char *range;
    QString rangeText;
    const char *note;
    QString noteText;
};

void addSpinRows(QGroupBox *group, QGridLayout *grid, int firstRow, const std::initializer_list<SpinRow> &rows)
{
    int row = firstRow;
    for (const SpinRow &r : rows) {
        auto *label = new QLabel(r.labelText, group);
        label->setObjectName(QString::fromLatin1(r.label));
        auto *box = new QSpinBox(group);
        box->setObjectName(QString::fromLatin1(r.boxName));
        box->setRange(r.min, r.max);
        box->setAlignment(Qt::AlignCenter);
        *r.box = box;
        auto *range = new QLabel(r.rangeText, group);
        range->setObjectName(QString::fromLatin1(r.range));
        auto *note = new QLabel(r.noteText, group);
        note->setObjectName(QString::fromLatin1(r.note));
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
        grid->addWidget(range, row, 2);
        grid->addWidget(note, row, 3);
        ++row;
    }
}

}  // namespace

FrmTimeConfig::FrmTimeConfig(QWidget *parent) : QWidget(parent)
{
    buildForm();
    initForm();
}

void FrmTimeConfig::buildForm()
{
    resize(885, 756);
    QWidget *widgetTime = settingssave::buildPageFrame(this, QStringLiteral("widgetTime"));
    widgetTime->setMaximumWidth(700);
    auto *column = new QVBoxLayout(widgetTime);
    column->setSpacing(30);

    auto *groupBox_2 = new QGroupBox(widgetTime);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    auto *first = new QGridLayout(groupBox_2);
    addSpinRows(groupBox_2, first, 0,
                {{"labRotation", tr("Patrol Interval"), &spinBoxRotaInterval, "spinBoxRotaInterval", 5, 3600,
                  "labTipRotation", tr("(5 - 3600) Second"), "label", tr("( The next patrol takes effect )")},
                 {"label_6", tr("Reconnect Interval"), &spinBoxReconInterval, "spinBoxReconInterval", 5, 300, "label_3",
                  tr("(5 - 300) Second"), "label_2", tr("( Restart to take effect )")},
                 {"label_7", tr("Record Save Interval"), &spinBoxSaveInterval, "spinBoxSaveInterval", 15, 60, "label_8",
                  tr("(15 - 60) Minute"), "label_4", tr("( Effective immediately )")}});
    column->addWidget(groupBox_2);

    groupBoxSyncTime = new QGroupBox(tr("Synchronization System Time"), widgetTime);
    groupBoxSyncTime->setObjectName(QStringLiteral("groupBoxSyncTime"));
    auto *sync = new QGridLayout(groupBoxSyncTime);
    cbSyncSysTime = new ToggleSwitch(groupBoxSyncTime);
    cbSyncSysTime->setObjectName(QStringLiteral("cbSyncSysTime"));
    sync->addWidget(cbSyncSysTime, 0, 1);
    addSpinRows(groupBoxSyncTime, sync, 1,
                {{"label_5", tr("Synchronization Interval"), &spinBoxSyncInterval, "spinBoxSyncInterval", 2, 86400,
                  "label_9", tr("(2 - 86400) Second"), "label_10", tr("( Effective immediately )")},
                 {"label_11", tr("Maximun time error permitted"), &spinBoxErrorPermitted, "spinBoxErrorPermitted", 2,
                  300, "label_12", tr("(2 - 300) Second"), "label_13", tr("( Effective immediately )")}});
    column->addWidget(groupBoxSyncTime);

    settingssave::addSaveButton(widgetTime, column);
    QMetaObject::connectSlotsByName(this);
}

void FrmTimeConfig::initForm()
{
    if (AppData::LoginMethod == 1) {
        groupBoxSyncTime->hide();
    }
    loadConfig();
}

void FrmTimeConfig::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadConfig();
}

// A stored value outside a box's range shows clamped by the box.
void FrmTimeConfig::loadConfig()
{
    const SystemConfig config = AppData::systemConfig();
    spinBoxRotaInterval->setValue(config.time.PatrolInterval);
    spinBoxReconInterval->setValue(config.time.ReconnectInterval);
    spinBoxSaveInterval->setValue(config.time.SaveInterval);
    cbSyncSysTime->setChecked(config.syncTime.Enable);
    spinBoxSyncInterval->setValue(config.syncTime.Interval);
    spinBoxErrorPermitted->setValue(config.syncTime.ErrorPermitted);
}

void FrmTimeConfig::on_btnSave_clicked()
{
    SystemConfig config = AppData::systemConfig();
    config.time.PatrolInterval = spinBoxRotaInterval->value();
    config.time.ReconnectInterval = spinBoxReconInterval->value();
    if (spinBoxSaveInterval->value() != config.time.SaveInterval) {
        config.time.SaveInterval = spinBoxSaveInterval->value();
        emit AppEvent::Instance()->sig_recordIntervalChanged(config.time.SaveInterval);
    }
    // A hidden group writes its stored values back unchanged.
    if (AppData::LoginMethod != 1) {
        config.syncTime.Enable = cbSyncSysTime->isChecked();
        config.syncTime.Interval = spinBoxSyncInterval->value();
        config.syncTime.ErrorPermitted = spinBoxErrorPermitted->value();
    }
    emit AppEvent::Instance()->sig_syncSystemTime(config.syncTime.Enable);
    settingssave::saveSystemConfig(config, true);
}
