// The once-a-second connection check over the 64 positions: cells of
// devices that went away are stopped with a text, cells whose devices came
// back are opened again and their recording resumed.

#include "frmvideopanel.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "app/appdata.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"

namespace {

// A reopened cell records again once its views had time to run.
constexpr int kResumeRecordDelayMs = 500;

bool recordToResume(const QString &sn)
{
    return !(IPCHelper::getDeviceFlags(sn) & DEV_FLAG_RECORD) && IPCHelper::isDeviceRecordInDb(sn);
}

void invokeRecord(FrmVideoWidget *wgt)
{
    QMetaObject::invokeMethod(wgt, "invokeRecord", Qt::QueuedConnection);
}

}  // namespace

QString FrmVideoPanel::offlineText(const QString &sn, int status) const
{
    if (AppData::LoginMethod == 1 && IPCHelper::isCloudDeviceOffline(sn)) {
        return tr("DeviceOffline");
    }
    return IPCHelper::getChannelStatusText(status);
}

void FrmVideoPanel::slot_checkWidgetConnectStatusTimeout()
{
    emit IPCEvent::Instance()->sig_updateDevicesStatus();
    for (int i = 0; i < kPositions; ++i) {
        FrmVideoWidget *wgt = videoWidgets.at(i);
        if (wgt->hasDevice()) {
            checkWidget(wgt, i);
        }
    }
}

void FrmVideoPanel::checkWidget(FrmVideoWidget *wgt, int position)
{
    const QString sn = wgt->serialNumber();
    const int status = IPCHelper::getDeviceConnectStatus(sn);
    if (status != ConnectSucceed) {
        wgt->stop();
        wgt->setOsdText(offlineText(sn, status));
        return;
    }
    if (wgt->isRunning()) {
        if (wgt->isOpenStreamTimeout() && wgt->isStreamExceedMax()) {
            wgt->stop();
            wgt->setOsdText(tr("The number of viewers exceeds the maximum limit"));
        } else if (recordToResume(sn)) {
            invokeRecord(wgt);
        }
        return;
    }
    if (IPCHelper::getDeviceFlags(sn) & DEV_FLAG_PREVIEW) {
        wgt->stop();  // opened again on a later tick
        return;
    }
    if (openWidgetDevice(wgt, sn, streamOf(position))) {
        resumeRecordLater(wgt);
    } else {
        wgt->setOsdText(tr("OpenVideoFail"));
    }
}

void FrmVideoPanel::resumeRecordLater(FrmVideoWidget *wgt)
{
    const QPointer<FrmVideoWidget> cell = wgt;
    QTimer::singleShot(kResumeRecordDelayMs, this, [this, cell] {
        if (!cell || positionOf(cell) < 0 || !cell->isRunning()) {
            return;
        }
        if (recordToResume(cell->serialNumber())) {
            invokeRecord(cell);
        }
    });
}
