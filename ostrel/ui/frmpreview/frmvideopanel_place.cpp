// Which cell shows which device: placement, removal, swaps, drops from the
// device tree and the requests that name a device.

#include "frmvideopanel.h"

#include <QTimer>

#include "app/appdata.h"
#include "frmvdpn_log.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"

namespace {

// A drop onto a busy cell starts the new device once the old one is gone.
constexpr int kDropStartDelayMs = 100;

// These values travel as a plain int in sig_startPreviewDevice, and the patrol sends its own
// constant 1 for a position, so renumbering here must be matched there.
enum SelectMethod { SELECT_CURRENT = 0, SELECT_POSITION = 1, SELECT_FIRST_IDLE = 2 };

}  // namespace

// Searches the whole list, including cells behind the 64 positions, and returns the first cell
// bound to the serial number, running or not. Null means that no cell holds the device.
FrmVideoWidget *FrmVideoPanel::getVideoWidget(const QString &sn) const
{
    if (sn.isEmpty()) {
        frmvdpn::error(QStringLiteral("sn is empty"));
        return nullptr;
    }
    for (FrmVideoWidget *wgt : videoWidgets) {
        if (wgt->hasDevice() && wgt->serialNumber() == sn) {
            return wgt;
        }
    }
    return nullptr;
}

// Looks only at the 64 positions, lowest first; null means that each of them holds a device, even
// if some are stopped.
FrmVideoWidget *FrmVideoPanel::firstIdleWidget() const
{
    for (int i = 0; i < kPositions; ++i) {
        if (!videoWidgets.at(i)->hasDevice()) {
            return videoWidgets.at(i);
        }
    }
    return nullptr;
}

void FrmVideoPanel::selectFirstIdle()
{
    // With no idle cell left the selection becomes null, which is why users of currentWidget test
    // it first.
    currentWidget = firstIdleWidget();
    if (currentWidget) {
        currentWidget->setFocus();
    }
}

// Looks the device up before touching the cell, so an unknown serial number leaves the cell as it
// was. If start() fails, the device stays bound and the once-a-second check can try the cell
// again.
bool FrmVideoPanel::openWidgetDevice(FrmVideoWidget *wgt, const QString &sn, WyvStreamType type)
{
    if (!wgt) {
        frmvdpn::error(QStringLiteral("wgt is null"));
        return false;
    }
    const QSharedPointer<WyvNetDevice> device = IPCHelper::getAddedDevice(sn);
    if (!device) {
        frmvdpn::error(sn + QStringLiteral(" not find"));
        return false;
    }
    wgt->bind(device);
    if (!wgt->start()) {
        frmvdpn::debug(QStringLiteral(" start failed"));
        return false;
    }
    // The stream is chosen only after a successful start, and the cell's visibility is passed
    // along because a cell on another page may be opened too.
    wgt->switchStream(type, wgt->isVisible());
    return true;
}

void FrmVideoPanel::onStartPreviewDevice(QString serialNumber, int selectWidgetMethod, int widgetId)
{
    // A device is shown in one cell at most: a request for one that already has a cell only
    // focuses it, whatever method or position was asked for.
    if (FrmVideoWidget *shown = getVideoWidget(serialNumber)) {
        shown->setFocus();
        return;
    }
    // The old device is stopped while still bound, then released, and only then is the new one
    // opened. The position is passed in because it decides the stream type.
    const auto replaceIn = [&](FrmVideoWidget *wgt, int position) {
        if (wgt->hasDevice()) {
            wgt->stop();
            wgt->unbind();
        }
        openWidgetDevice(wgt, serialNumber, streamOf(position));
    };
    switch (selectWidgetMethod) {
    case SELECT_CURRENT:
        if (currentWidget) {
            const int position = positionOf(currentWidget);
            replaceIn(currentWidget, position);
            // The cells behind the 64 positions are never restored nor
            // watched: a preview stored there would only be a stale record.
            if (position < kPositions) {
                IPCHelper::setDevicePreviewInDb(serialNumber, true, position);
            } else {
                IPCHelper::setDevicePreviewInDb(serialNumber, false, -1);
            }
        }
        break;
    case SELECT_POSITION:
        // widgetId counts from 0, so 0 to 63 are accepted and 64 is refused. The patrol relies on
        // this refusal for lists longer than the grid. Returning here also leaves the selection
        // alone.
        if (widgetId < 0 || widgetId >= kPositions) {
            frmvdpn::critical(QString());
            return;
        }
        replaceIn(videoWidgets.at(widgetId), widgetId);
        IPCHelper::setDevicePreviewInDb(serialNumber, true, widgetId);
        break;
    case SELECT_FIRST_IDLE:
        if (FrmVideoWidget *idle = firstIdleWidget()) {
            const int position = positionOf(idle);
            openWidgetDevice(idle, serialNumber, streamOf(position));
            IPCHelper::setDevicePreviewInDb(serialNumber, true, position);
        } else {
            frmvdpn::warn(QStringLiteral("get 1st video wgt fail"));
        }
        break;
    default:
        frmvdpn::warn(QStringLiteral("select method %1 unknown").arg(selectWidgetMethod));
        break;
    }
    // The selection moves on to the next free cell, so repeated starts into the current cell fill
    // the grid instead of replacing one another.
    selectFirstIdle();
}

void FrmVideoPanel::onStopPreviewDevice(QString serialNumber, bool removeCompletely, bool removePatrol)
{
    if (FrmVideoWidget *wgt = getVideoWidget(serialNumber)) {
        wgt->stop();
        wgt->unbind();
        if (removePatrol) {
            patrolDevices.removeOne(serialNumber);
        }
    }
    // Runs even when no cell shows the device, so its stored preview and record marks can be
    // cleared on their own.
    if (removeCompletely) {
        IPCHelper::setDevicePreviewInDb(serialNumber, false, -1);
        IPCHelper::setDeviceRecordInDb(serialNumber, false);
    }
    selectFirstIdle();
    update();
}

// Swaps the places of two cells in the list; each keeps its device and stream. The layout is not
// redone here, so callers follow up with refreshVideoBox().
void FrmVideoPanel::exchangeVideoWidgets(FrmVideoWidget *w1, FrmVideoWidget *w2)
{
    if (!w1 || !w2) {
        frmvdpn::error(QString::asprintf("w1:%p, w2:%p", static_cast<void *>(w1), static_cast<void *>(w2)));
        return;
    }
    const int i = positionOf(w1);
    const int j = positionOf(w2);
    if (i < 0 || j < 0) {
        return;
    }
    videoWidgets.swapItemsAt(i, j);
    for (FrmVideoWidget *wgt : {w1, w2}) {
        const bool running = wgt->isRunning();
        // positionOf() now gives the places after the swap. If a running cell at 2 trades with a
        // stopped one at 5, the first is stored with 5 and the second as not previewed, with -1.
        IPCHelper::setDevicePreviewInDb(wgt->serialNumber(), running, running ? positionOf(wgt) : -1);
    }
}

void FrmVideoPanel::slot_fileDrag(QString sn)
{
    auto *target = qobject_cast<FrmVideoWidget *>(sender());
    if (!target || positionOf(target) < 0) {
        return;
    }
    // Anything but an added device (a file path, an empty text) leaves the
    // target as it is.
    if (!IPCHelper::getAddedDevice(sn)) {
        frmvdpn::error(sn + QStringLiteral(" not find"));
        return;
    }
    FrmVideoWidget *shown = getVideoWidget(sn);
    if (shown == target) {
        return;
    }
    // The device already has a cell, so that cell moves to the drop position without reopening its
    // stream. The target is emptied first: its former device leaves the grid instead of trading
    // places.
    if (shown) {
        target->stop();
        target->unbind();
        exchangeVideoWidgets(shown, target);
        refreshVideoBox();
        showCurrentPage();
        updateWidgetsStreamType();
        return;
    }
    currentWidget = target;
    // Taken as a number now, because onStopPreviewDevice() moves the selection to the first idle
    // cell; a delayed start into the current cell could land elsewhere.
    const int position = positionOf(target);
    if (target->hasDevice()) {
        // The request names the device that leaves, so its stored preview,
        // patrol entry and alarm counts go with it.
        emit IPCEvent::Instance()->sig_stopPreviewDevice(target->serialNumber(), true, true);
        QTimer::singleShot(kDropStartDelayMs, this, [sn, position] {
            emit IPCEvent::Instance()->sig_startPreviewDevice(sn, SELECT_POSITION, position);
        });
    } else {
        emit IPCEvent::Instance()->sig_startPreviewDevice(sn, SELECT_POSITION, position);
    }
}

void FrmVideoPanel::slot_focusDeviceWidget(QString sn)
{
    if (FrmVideoWidget *wgt = getVideoWidget(sn)) {
        wgt->setFocus();
        // Set by hand, since the FocusIn branch of the event filter does not change currentWidget.
        currentWidget = wgt;
    }
}

void FrmVideoPanel::slot_deviceProtocolChanged(QString serialNumber)
{
    FrmVideoWidget *wgt = getVideoWidget(serialNumber);
    if (!wgt) {
        return;
    }
    wgt->stop();
    wgt->unbind();
    // The device is fetched again so that the cell binds what is registered now, not the object it
    // held. If the device is gone, the cell stays empty.
    const QSharedPointer<WyvNetDevice> device = IPCHelper::getAddedDevice(serialNumber);
    if (!device) {
        frmvdpn::error(serialNumber + QStringLiteral(" not find"));
        return;
    }
    wgt->bind(device);
    // A cell on a page that is not shown keeps running with its preview off.
    if (wgt->start() && !wgt->isVisible()) {
        wgt->setPreviewVisible(false);
    }
}

void FrmVideoPanel::slot_deviceReconnect(QString sn)
{
    FrmVideoWidget *wgt = getVideoWidget(sn);
    if (!wgt) {
        return;
    }
    const int position = positionOf(wgt);
    if (position >= 0 && position < kPositions) {
        emit IPCEvent::Instance()->sig_startPreviewDevice(sn, SELECT_POSITION, position);
    } else {
        // The cell behind the 64 positions is freed first, because a start for a device that still
        // has a cell would only focus it. Both flags are false, so the stored marks and the patrol
        // entry survive the move.
        emit IPCEvent::Instance()->sig_stopPreviewDevice(sn, false, false);
        emit IPCEvent::Instance()->sig_startPreviewDevice(sn, SELECT_FIRST_IDLE, -1);
    }
}

void FrmVideoPanel::onStartRecord(QString sn)
{
    if (FrmVideoWidget *wgt = getVideoWidget(sn)) {
        wgt->startRecord();
    }
}

void FrmVideoPanel::onStopRecord(QString sn)
{
    if (FrmVideoWidget *wgt = getVideoWidget(sn)) {
        wgt->stopRecord();
    }
}

FrmVideoWidget *FrmVideoPanel::queryOccupiedAudioDeviceWidget() const
{
    for (int i = 0; i < kPositions; ++i) {
        FrmVideoWidget *wgt = videoWidgets.at(i);
        if (!wgt) {
            frmvdpn::warn(QStringLiteral("wgt is null"));
            continue;
        }
        // Either flag is enough, and the lowest such position wins; the bit test binds tighter
        // than &&, so it is evaluated as a whole.
        if (wgt->hasDevice() && IPCHelper::getDeviceFlags(wgt->serialNumber()) & (DEV_FLAG_TALK | DEV_FLAG_VOICE)) {
            return wgt;
        }
    }
    return nullptr;
}
