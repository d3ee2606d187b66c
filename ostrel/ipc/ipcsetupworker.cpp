#include "ipcsetupworker.h"

#include <QCoreApplication>

#include "core_facade/wyvnetdevice.h"
#include "helper/sharedinstance.h"
#include "ipc/devptzpara.h"
#include "ipc/fwonlineupgrader.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "ipc/ipcsetupworker_log.h"
#include "ipc/workerthread.h"

IPCSetupWorker *IPCSetupWorker::Instance()
{
    return varnel::SharedInstance<IPCSetupWorker>::get();
}

IPCSetupWorker::IPCSetupWorker()
{
    qRegisterMetaType<DevPtzPara>("DevPtzPara");
    bindDeviceHandlers();
    bindNetworkHandlers();
    bindFirmwareHandlers();
    connect(IPCEvent::Instance(), &IPCEvent::sig_sendCommand2, this, &IPCSetupWorker::handleCommand,
            Qt::QueuedConnection);
}

IPCSetupWorker::~IPCSetupWorker()
{
    stop();
}

bool IPCSetupWorker::start()
{
    {
        std::lock_guard<std::mutex> lock(uploadsMutex);
        stopping = false;
    }
    moveToThread(&thread);
    thread.start(QThread::InheritPriority);
    return true;
}

void IPCSetupWorker::stop()
{
    // From here on the threads of running uploads are this function's to
    // delete. Uploads end at their next turn once the work status is no
    // longer "upgrading"; it is set again while waiting because an upload
    // that is only starting sets it itself.
    for (;;) {
        std::vector<Upload> running;
        {
            std::lock_guard<std::mutex> lock(uploadsMutex);
            stopping = true;
            running = uploads;
        }
        for (const Upload &upload : running) {
            upload.thread->quit();
            upload.device->setDevStatus(DevIdle);
            while (!upload.thread->wait(50)) {
                upload.device->setDevStatus(DevIdle);
            }
        }
        std::lock_guard<std::mutex> lock(uploadsMutex);
        if (uploads.size() == running.size()) {
            break;
        }
    }
    workerthread::stop(&thread);
    std::vector<Upload> left;
    {
        std::lock_guard<std::mutex> lock(uploadsMutex);
        left.swap(uploads);
    }
    for (const Upload &upload : left) {
        upload.thread->wait();
        delete upload.thread;
    }
}

int IPCSetupWorker::runningUpgrades() const
{
    std::lock_guard<std::mutex> lock(uploadsMutex);
    return int(uploads.size());
}

void IPCSetupWorker::uploadEnded(QThread *ended)
{
    {
        std::lock_guard<std::mutex> lock(uploadsMutex);
        if (stopping) {
            return;  // stop() deletes it
        }
        for (auto it = uploads.begin(); it != uploads.end(); ++it) {
            if (it->thread == ended) {
                uploads.erase(it);
                break;
            }
        }
    }
    delete ended;
}

void IPCSetupWorker::handleCommand(SetupCommand cmd, QVariant var1, QVariant var2, QVariant var3)
{
    const auto it = handlers.constFind(int(cmd));
    if (it == handlers.constEnd()) {
        return;
    }
    (*it)(var1, var2, var3);
}

FwOnlineUpgrader *IPCSetupWorker::upgrader() const
{
    return upgraderOverride ? upgraderOverride : FwOnlineUpgrader::Instance();
}

namespace {

using DevicePtr = IPCSetupWorker::DevicePtr;

// Looks the added device up, runs the operation and logs a failure.
int onAddedDevice(const QVariant &var1, const char *what, const std::function<int(WyvNetDevice &)> &operation)
{
    const QString sn = var1.toString();
    const DevicePtr dev = IPCHelper::getAddedDevice(sn);
    if (!dev) {
        istuwk::notFound(sn);
        return -1;
    }
    const int rc = operation(*dev);
    if (rc != 0) {
        istuwk::failed(what, rc);
        return -1;
    }
    return 0;
}

}  // namespace

void IPCSetupWorker::bindDeviceHandlers()
{
    handlers[CMD_PTZ_CONTROL] = [](const QVariant &var1, const QVariant &var2, const QVariant &) {
        // Anything but a PTZ record reads as all zeros: a stop.
        const DevPtzPara para = var2.value<DevPtzPara>();
        return onAddedDevice(var1, "ptz ctrl err ", [&para](WyvNetDevice &dev) {
            return int(dev.ptzControl(WyvPtzCommand(para.cmd), para.speed, para.param, 0));
        });
    };
    handlers[CMD_SYNC_TIME] = [](const QVariant &var1, const QVariant &, const QVariant &) {
        return onAddedDevice(var1, "sync dev time err ", [](WyvNetDevice &dev) { return int(dev.syncDeviceTime()); });
    };
    handlers[CMD_REBOOT] = [](const QVariant &var1, const QVariant &, const QVariant &) {
        return onAddedDevice(var1, "reboot dev err ", [](WyvNetDevice &dev) { return int(dev.rebootDevice(0)); });
    };
    handlers[CMD_SIMPLE_RECOVERY] = [](const QVariant &var1, const QVariant &, const QVariant &) {
        return onAddedDevice(var1, "reset dev err ", [](WyvNetDevice &dev) { return int(dev.resetDevice(0, 0)); });
    };
    handlers[CMD_FULL_RECOVERY] = [](const QVariant &var1, const QVariant &, const QVariant &) {
        return onAddedDevice(var1, "reset dev err ", [](WyvNetDevice &dev) { return int(dev.resetDevice(1, 0)); });
    };
    handlers[CMD_RESET_CONN_PARAM] = [this](const QVariant &var1, const QVariant &var2, const QVariant &var3) {
        return resetConnectParam(var1, var2, var3);
    };
}

int IPCSetupWorker::resetConnectParam(const QVariant &var1, const QVariant &var2, const QVariant &var3)
{
    const QString sn = var1.toString();
    const DevicePtr dev = IPCHelper::getAddedDevice(sn);
    if (!dev) {
        istuwk::notFound(sn);
        return -1;
    }
    dev->setUserName(var2.toString());
    dev->setPassword(var3.toString());
    const WyvTransportProtocol transport = dev->getStreamProtocol();
    if (transport == TransDrevik) {
        // The command pool's thread connects it again with the new account.
        if (dev->isConnectParaUsable() && dev->isConnectable()) {
            emit IPCEvent::Instance()->sig_sendCommand(CMD_CONNECT, sn, QVariant(), QVariant());
        }
        return 0;
    }
    const int rc = int(dev->resetConnectParam());
    if (rc != 0) {
        istuwk::failed("reset connect param err ", rc);
        return -1;
    }
    if (transport == TransTolvan) {
        const int channels = dev->getChannelCount();
        const int streams = dev->getStreamCountPerChannel();
        for (int channel = 0; channel < channels; ++channel) {
            for (int stream = 0; stream < streams; ++stream) {
                const int streamRc = int(dev->resetStreamParam(channel, stream));
                if (streamRc != 0) {
                    istuwk::failed("reset stream param err ", streamRc);
                }
            }
        }
    }
    return 0;
}
