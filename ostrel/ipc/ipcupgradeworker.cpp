#include "ipcupgradeworker.h"

#include <QCoreApplication>

#include "core_facade/wyvnetdevice.h"
#include "ipc/ipcevent.h"
#include "tarvlog/logger.h"

namespace {

struct StepLine {
    const char *text;
    int level;
};

// By step value, 0 to 13.
const StepLine kSteps[] = {
    {QT_TRANSLATE_NOOP("IPCUpgradeWorker", "FirmUpRequest"), 0},
    {QT_TRANSLATE_NOOP("IPCUpgradeWorker", "FirmUpRequestFail"), 2},
    {QT_TRANSLATE_NOOP("IPCUpgradeWorker", "RequestUploadData"), 0},
    {QT_TRANSLATE_NOOP("IPCUpgradeWorker", "StartUploadDataFail"), 2},
    {QT_TRANSLATE_NOOP("IPCUpgradeWorker", "StartUploadData"), 0},
    {QT_TRANSLATE_NOOP("IPCUpgradeWorker", "Uploading %1%"), 0},
    {QT_TRANSLATE_NOOP("IPCUpgradeWorker", "UploadSuccess"), 0},
    {QT_TRANSLATE_NOOP("IPCUpgradeWorker", "UploadFail"), 2},
    {QT_TRANSLATE_NOOP("IPCUpgradeWorker", "VerifyDataFail"), 2},
    {QT_TRANSLATE_NOOP("IPCUpgradeWorker", "RequestBurnData"), 0},
    {QT_TRANSLATE_NOOP("IPCUpgradeWorker", "BurnRequestFail"), 2},
    {QT_TRANSLATE_NOOP("IPCUpgradeWorker", "StartBurnData"), 0},
    {QT_TRANSLATE_NOOP("IPCUpgradeWorker", "BurnStep %1%"), 0},
    {QT_TRANSLATE_NOOP("IPCUpgradeWorker", "BurnFinish"), 0},
};

constexpr int kStepCount = int(sizeof kSteps / sizeof kSteps[0]);

}  // namespace

QString IPCUpgradeWorker::stepText(int step, unsigned percent, int *level)
{
    *level = 0;
    if (step < 0 || step >= kStepCount) {
        return QString();
    }
    *level = kSteps[step].level;
    QString text = QCoreApplication::translate("IPCUpgradeWorker", kSteps[step].text);
    if (text.contains(QLatin1String("%1"))) {
        text = text.arg(percent);
    }
    return text;
}

void IPCUpgradeWorker::slot_upgradeFile(QByteArray ba, int reset, int reboot, int no_check_odm)
{
    if (!device) {
        LOG_CWARNING("main").noquote() << "(iupgdwk)" << "dev is null";
        return;
    }
    const QString sn = QString::fromLatin1(device->getUserData().serialNo);
    const auto progress = [sn](WyvUpgradeFirmwareStep step, unsigned value) {
        int level = 0;
        const QString text = stepText(int(step), value, &level);
        emit IPCEvent::Instance()->sig_cmdResult(sn, level, text, false);
    };
    const WyvRetError rc = device->upgradeFirmware(ba, progress, reset, reboot, no_check_odm, 0);
    emit sig_upgradeFirewareDone(rc == 0);
}
