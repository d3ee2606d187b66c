#include "frmrecordconfig.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/appdata.h"
#include "db/userdbv2.h"
#include "helper/quihelper.h"
#include "toggleswitch.h"
#include "utils/diskinfohelper.h"

namespace {

constexpr int DisksPerRow = 5;

QLabel *namedLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

FrmRecordConfig::FrmRecordConfig(QWidget *parent) : QWidget(parent)
{
    buildWidgets();
    initForm();
    QMetaObject::connectSlotsByName(this);
}

void FrmRecordConfig::buildWidgets()
{
    setProperty("class", "shadow");
    auto *outer = new QVBoxLayout(this);
    widgetWork = new QWidget(this);
    widgetWork->setObjectName(QStringLiteral("widgetWork"));
    widgetWork->setProperty("class", "shadowWork");
    widgetWork->setMaximumWidth(800);
    outer->addWidget(widgetWork, 0, Qt::AlignCenter);
    auto *work = new QVBoxLayout(widgetWork);

    labTitle = namedLabel(QStringLiteral("labTitle"), tr("Record Storage Configuration"), widgetWork);
    work->addWidget(labTitle);

    auto *groupBox = new QGroupBox(tr("Storage Configuration"), widgetWork);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *storage = new QVBoxLayout(groupBox);
    gridWidget = new QWidget(groupBox);
    gridWidget->setObjectName(QStringLiteral("gridWidget"));
    diskGrid = new QGridLayout(gridWidget);
    storage->addWidget(gridWidget);
    auto *policyRow = new QHBoxLayout;
    policyRow->addWidget(namedLabel(QStringLiteral("label"), tr("When the storage space is full"), groupBox));
    radioBtnStopRecord = new QRadioButton(tr("Stop recording"), groupBox);
    radioBtnStopRecord->setObjectName(QStringLiteral("radioBtnStopRecord"));
    radioBtnOverride = new QRadioButton(tr("Override"), groupBox);
    radioBtnOverride->setObjectName(QStringLiteral("radioBtnOverride"));
    policyRow->addWidget(radioBtnStopRecord);
    policyRow->addWidget(radioBtnOverride);
    storage->addLayout(policyRow);
    work->addWidget(groupBox);

    auto *groupBox2 = new QGroupBox(tr("Record Configuration"), widgetWork);
    groupBox2->setObjectName(QStringLiteral("groupBox_2"));
    auto *fileGrid = new QGridLayout(groupBox2);
    fileGrid->addWidget(namedLabel(QStringLiteral("label_2"), tr("Single File Time"), groupBox2), 0, 0);
    combSingleFileTime = new QComboBox(groupBox2);
    combSingleFileTime->setObjectName(QStringLiteral("combSingleFileTime"));
    combSingleFileTime->addItems({QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"),
                                  QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("60")});
    combSingleFileTime->setMinimumHeight(30);
    fileGrid->addWidget(combSingleFileTime, 0, 1);
    fileGrid->addWidget(namedLabel(QStringLiteral("label_5"), tr("Minute"), groupBox2), 0, 2);
    fileGrid->addWidget(namedLabel(QStringLiteral("label_3"), tr("Stream Type"), groupBox2), 1, 0);
    combStreamType = new QComboBox(groupBox2);
    combStreamType->setObjectName(QStringLiteral("combStreamType"));
    combStreamType->addItems({tr("Main Stream"), tr("Extra Stream")});
    combStreamType->setMinimumSize(120, 30);
    fileGrid->addWidget(combStreamType, 1, 1);
    fileGrid->addWidget(namedLabel(QStringLiteral("label_4"), tr("Record Audio"), groupBox2), 2, 0);
    cbRecordAudio = new ToggleSwitch(groupBox2);
    cbRecordAudio->setObjectName(QStringLiteral("cbRecordAudio"));
    fileGrid->addWidget(cbRecordAudio, 2, 1);
    work->addWidget(groupBox2);

    auto *buttons = new QHBoxLayout;
    btnOK = new QPushButton(tr("OK"), widgetWork);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(tr("Cancel"), widgetWork);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *button : {btnOK, btnCancel}) {
        button->setFixedSize(100, 35);
        buttons->addWidget(button);
    }
    work->addLayout(buttons);
    policyGroup = new QButtonGroup(this);
}

void FrmRecordConfig::initForm()
{
    setAttribute(Qt::WA_StyledBackground);
    labTitle->setProperty("form", "titleBar");
    gridWidget->setProperty("form", "context");
    hide();
    policyGroup->setExclusive(true);
    policyGroup->addButton(radioBtnStopRecord);
    policyGroup->addButton(radioBtnOverride);
    diskGrid->setSpacing(25);
}

void FrmRecordConfig::loadConfig()
{
    const RecordSchedule schedule = AppData::recordSchedule();
    if (schedule.diskConfig.SavePolicyWhenFull == 0) {
        radioBtnStopRecord->setChecked(true);
    } else if (schedule.diskConfig.SavePolicyWhenFull == 1) {
        radioBtnOverride->setChecked(true);
    }
    clearStorages();
    storagesDrawn = false;
    QTimer::singleShot(0, this, &FrmRecordConfig::drawStorages);
    const int item = combSingleFileTime->findText(QString::number(schedule.fileConfig.SingleFileMinutes));
    if (item >= 0) {
        combSingleFileTime->setCurrentIndex(item);
    }
    if (schedule.fileConfig.StreamType >= 0 && schedule.fileConfig.StreamType < combStreamType->count()) {
        combStreamType->setCurrentIndex(schedule.fileConfig.StreamType);
    }
    cbRecordAudio->setChecked(schedule.fileConfig.SaveAudio);
}

void FrmRecordConfig::clearStorages()
{
    for (QCheckBox *box : diskBoxes) {
        diskGrid->removeWidget(box);
        delete box;
    }
    diskBoxes.clear();
}

void FrmRecordConfig::drawStorages()
{
    DiskInfoHelper *disks = DiskInfoHelper::Instance();
    disks->refreshDisks();
    const QStringList names = disks->getDiskNames();
    const QMap<QString, bool> stored = AppData::recordSchedule().diskConfig.Disks;
    clearStorages();
    for (const QString &name : names) {
        auto *box = new QCheckBox(name, gridWidget);
        box->setChecked(stored.value(name, false));
        const int index = diskBoxes.size();
        diskBoxes.append(box);
        diskGrid->addWidget(box, index / DisksPerRow, index % DisksPerRow);
    }
    storagesDrawn = true;
}

void FrmRecordConfig::on_btnOK_clicked()
{
    RecordSchedule schedule = AppData::recordSchedule();
    if (storagesDrawn) {
        schedule.diskConfig.Disks.clear();
        for (const QCheckBox *box : diskBoxes) {
            schedule.diskConfig.Disks[box->text()] = box->isChecked();
        }
    }
    schedule.diskConfig.SavePolicyWhenFull = radioBtnStopRecord->isChecked() ? 0 : 1;
    schedule.fileConfig.SingleFileMinutes = combSingleFileTime->currentText().toInt();
    schedule.fileConfig.StreamType = combStreamType->currentIndex();
    schedule.fileConfig.SaveAudio = cbRecordAudio->isChecked();
    AppData::setRecordSchedule(schedule);
    if (UserDBV2::Instance()->updateRecordSchedule(schedule)) {
        QUIHelper::showMessageBoxInfo(tr("Confirm"), tr("Save Success"), 0, true);
    } else {
        QUIHelper::showMessageBoxWarning(tr("Alert"), tr("Save Failed!"), 0, true);
    }
    hide();
}

void FrmRecordConfig::on_btnCancel_clicked()
{
    hide();
}
