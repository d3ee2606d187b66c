#include "frmprimaryconfig.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/appdata.h"
#include "app/appevent.h"
#include "ipc/fwonlineupgrader.h"
#include "ostrel/startuptask.h"
#include "presk/toolota.h"
#include "settingssave.h"
#include "tarvlog/logger.h"
#include "toggleswitch.h"

namespace {

ostrel::autostart::StartupTask startupTask()
{
    return ostrel::autostart::StartupTask(AppData::ProductWord.toStdString());
}

// Runs after the save on the next turn of the event loop and asks for the
// value stored by then, so the target's state always follows the record.
void switchAutoCheck(QObject *page, QObject *target, bool (*stored)())
{
    QTimer::singleShot(0, page, [target, stored] {
        QMetaObject::invokeMethod(target, stored() ? "startAutoCheck" : "stopAutoCheck", Qt::QueuedConnection);
    });
}

}  // namespace

FrmPrimaryConfig::FrmPrimaryConfig(QWidget *parent) : QWidget(parent)
{
    buildForm();
    initForm();
}

void FrmPrimaryConfig::buildForm()
{
    resize(1371, 764);
    auto *outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    outer->addWidget(widget, 0, 0);
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(50, 50, 50, 50);

    widgetPrimary = new QWidget(widget);
    widgetPrimary->setObjectName(QStringLiteral("widgetPrimary"));
    widgetPrimary->setMinimumSize(200, 320);
    widgetPrimary->setMaximumSize(1200, 550);
    auto *grid = new QGridLayout(widgetPrimary);
    grid->setSpacing(30);

    auto makeSwitch = [this](const char *name) {
        auto *box = new ToggleSwitch(widgetPrimary);
        box->setObjectName(QString::fromLatin1(name));
        box->setMinimumHeight(20);
        return box;
    };
    cbAutoSearch = makeSwitch("cbAutoSearch");
    cbEnableBC = makeSwitch("cbEnableBC");
    cbHardAcc = makeSwitch("cbHardAcc");
    cbCheckUpgrade = makeSwitch("cbCheckUpgrade");
    cbCheckIPCUpgrade = makeSwitch("cbCheckIPCUpgrade");
    cbNetworkAdaption = makeSwitch("cbNetworkAdaption");
    cbRunOnStartup = makeSwitch("cbRunOnStartup");
    comboTipsPos = new QComboBox(widgetPrimary);
    comboTipsPos->setObjectName(QStringLiteral("comboTipsPos"));
    comboTipsPos->setFixedWidth(120);
    comboTipsPos->setMinimumHeight(30);
    comboTipsPos->addItems({tr("Top Left"), tr("Top Right"), tr("Bottom Left"), tr("Bottom Right")});

    const QString restart = tr("( Restart to take effect )");
    const QString immediately = tr("( Effective immediately )");
    struct Row {
        const char *label;
        QString labelText;
        QWidget *control;
        const char *note;
        QString noteText;
    };
    const Row table[8] = {
        {"labelAutoSrch", tr("Auto Search Device"), cbAutoSearch, "labelTipAutoSrch", restart},
        {"labelBC", tr("Enable Broadcast Search"), cbEnableBC, "labelTipsBC", restart},
        {"label_5", tr("Enable Hardware Acceleration"), cbHardAcc, "label_2",
         tr("( If the graphics card is powerful, enabling it can reduce the load on the host; otherwise, it's not "
            "recommended )")},
        {"label_3", tr("Auto Check Upgrade"), cbCheckUpgrade, "label_6", immediately},
        {"labelIPCUpdate", tr("Auto Check IPC Upgrade"), cbCheckIPCUpgrade, "labelTipsIPCUpdate", immediately},
        {"labelNetSegAdapt", tr("Network Segment Adaption"), cbNetworkAdaption, "labelTipsNetSegAdapt",
         tr("( When a device is added, the IP address of the device is automatically modified to the native network "
            "segment when the connection fails )")},
        {"label", tr("Run On Startup"), cbRunOnStartup, "label_4", immediately},
        {"label_13", tr("Video Preview Status Position"), comboTipsPos, "label_14",
         tr("( Status indicator position for intercom, recording, alarm, etc. )")},
    };
    for (int i = 0; i < 8; ++i) {
        auto *label = new QLabel(table[i].labelText, widgetPrimary);
        label->setObjectName(QString::fromLatin1(table[i].label));
        auto *note = new QLabel(table[i].noteText, widgetPrimary);
        note->setObjectName(QString::fromLatin1(table[i].note));
        grid->addWidget(label, i, 0);
        grid->addWidget(table[i].control, i, 1);
        grid->addWidget(note, i, 2);
        rows[i] = {label, table[i].control, note};
    }
    column->addWidget(widgetPrimary);

    settingssave::addSaveButton(widget, column);
    QMetaObject::connectSlotsByName(this);
}

bool FrmPrimaryConfig::platformLogin() const
{
    return AppData::LoginMethod == 1;
}

void FrmPrimaryConfig::initForm()
{
    widget->setProperty("form", QStringLiteral("context"));
    widgetPrimary->setProperty("form", QStringLiteral("context"));
    loadConfig();
    if (platformLogin()) {
        for (int row : {0, 1, 4, 5}) {
            for (QWidget *part : rows[row]) {
                part->hide();
            }
        }
        widgetPrimary->setMinimumHeight(200);
    }
}

void FrmPrimaryConfig::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadConfig();
}

void FrmPrimaryConfig::loadConfig()
{
    const SystemConfig config = AppData::systemConfig();
    const SystemBasicConfig &basic = config.basic;
    cbAutoSearch->setChecked(basic.EnableAutoSearch);
    cbEnableBC->setChecked(basic.EnableBCSearch);
    cbHardAcc->setChecked(basic.EnableHardwareAcc);
    cbCheckUpgrade->setChecked(basic.AutoCheckUpgrade);
    cbCheckIPCUpgrade->setChecked(basic.AutoCheckIPCUpgrade);
    cbNetworkAdaption->setChecked(basic.EnableNetworkAdaption);
    const int position = config.stateHint.HintPosition;
    comboTipsPos->setCurrentIndex(position >= 0 && position <= 3 ? position : 1);
    cbRunOnStartup->setChecked(startupTask().exists());
}

void FrmPrimaryConfig::setRunOnStartup(bool on)
{
    ostrel::autostart::StartupTask task = startupTask();
    const bool done = on ? task.create(QCoreApplication::applicationFilePath().toStdString()) : task.remove();
    // Not reported to the user: the switch shows the real state next time.
    if (!done) {
        LOG_CWARNING("main").noquote() << "(frmprmcfg)" << (on ? "start at logon not set:" : "start at logon not cleared:")
                                       << QString::fromStdString(task.error());
    }
}

void FrmPrimaryConfig::on_btnSave_clicked()
{
    SystemConfig config = AppData::systemConfig();
    SystemBasicConfig &basic = config.basic;
    // Rows a platform login hides keep their stored values.
    if (!platformLogin()) {
        basic.EnableAutoSearch = cbAutoSearch->isChecked();
        basic.EnableNetworkAdaption = cbNetworkAdaption->isChecked();
        basic.EnableBCSearch = cbEnableBC->isChecked();
    }
    basic.EnableHardwareAcc = cbHardAcc->isChecked();
    config.stateHint.HintPosition = comboTipsPos->currentIndex();

    if (cbRunOnStartup->isChecked() != startupTask().exists()) {
        setRunOnStartup(cbRunOnStartup->isChecked());
    }

    emit AppEvent::Instance()->sig_notifyTipsPosition(config.stateHint.HintPosition);

    if (cbCheckUpgrade->isChecked() != basic.AutoCheckUpgrade) {
        basic.AutoCheckUpgrade = cbCheckUpgrade->isChecked();
        switchAutoCheck(this, ToolOTA::Instance(), [] { return AppData::systemConfig().basic.AutoCheckUpgrade; });
    }
    if (!platformLogin() && cbCheckIPCUpgrade->isChecked() != basic.AutoCheckIPCUpgrade) {
        basic.AutoCheckIPCUpgrade = cbCheckIPCUpgrade->isChecked();
        switchAutoCheck(this, FwOnlineUpgrader::Instance(), [] { return AppData::systemConfig().basic.AutoCheckIPCUpgrade; });
    }

    settingssave::saveSystemConfig(config, true);
}
