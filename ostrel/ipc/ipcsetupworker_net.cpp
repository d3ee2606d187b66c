// The set-up commands that write network settings or look for free
// addresses of the computer's subnet.

#include "core_common/wyvmessagepara.h"
#include "core_facade/wyvnetdevice.h"
#include "ipc/ipchelper.h"
#include "ipc/ipcsetupworker.h"
#include "ipc/ipcsetupworker_log.h"
#include "ipc/netparacheck.h"
#include "utils/freeippool.h"

namespace {

constexpr int kPingTimeoutMs = 150;

// Sends the settings unless they would cut the camera off.
int sendNetwork(WyvNetDevice &dev, const QByteArray &requester, const WyvNetPara &para)
{
    const QString refused = netparacheck::whyUnusable(para);
    if (!refused.isEmpty()) {
        istuwk::error(QStringLiteral("lan set net err ") + refused);
        return -1;
    }
    const int rc = int(dev.lanSetNetwork(requester.constData(), para));
    if (rc != 0) {
        istuwk::failed("lan set net err ", rc);
        return -1;
    }
    return 0;
}

}  // namespace

void IPCSetupWorker::bindNetworkHandlers()
{
    handlers[CMD_SET_NET] = [this](const QVariant &var1, const QVariant &var2, const QVariant &) {
        const QString sn = var1.toString();
        const DevicePtr dev = IPCHelper::getDevice(DEV_LIST_SEARCHED, sn);
        if (!dev) {
            istuwk::notFound(sn);
            return -1;
        }
        return sendNetwork(*dev, id, var2.value<WyvNetPara>());
    };
    handlers[CMD_SCAN_FREE_IP] = [](const QVariant &, const QVariant &, const QVariant &) {
        FreeIpPool::Instance()->refresh();
        return 0;
    };
    handlers[CMD_NETWORK_ADAPTION] = [this](const QVariant &var1, const QVariant &, const QVariant &) {
        return networkAdaption(var1.toString());
    };
    handlers[CMD_ONE_CLICK_SETUP_IP] = [this](const QVariant &var1, const QVariant &, const QVariant &) {
        return oneClickSetupIp(var1.toString());
    };
}

int IPCSetupWorker::networkAdaption(const QString &sn)
{
    const DevicePtr dev = IPCHelper::getDevice(DEV_LIST_SEARCHED, sn);
    if (!dev) {
        istuwk::notFound(sn);
        return -1;
    }
    const QString ip = QString::fromLatin1(dev->getUserData().address);
    int used = 0;
    if (!FreeIpPool::Instance()->ping(ip, &used, kPingTimeoutMs)) {
        istuwk::error(QStringLiteral("ping ") + ip + QStringLiteral(" fail"));
        return -1;
    }
    if (used) {
        return 0;  // reachable where it is
    }
    return setFreeAddress(dev);
}

int IPCSetupWorker::oneClickSetupIp(const QString &sn)
{
    const DevicePtr dev = IPCHelper::getDevice(DEV_LIST_ADDED, sn);
    if (!dev) {
        istuwk::notFound(sn);
        return -1;
    }
    return setFreeAddress(dev);
}

int IPCSetupWorker::setFreeAddress(const DevicePtr &dev)
{
    FreeIpAddress free;
    if (!FreeIpPool::Instance()->takeFreeIp(free)) {
        istuwk::error(QStringLiteral("get free ip fail"));
        return -1;
    }
    WyvNetPara para;
    para.dhcp = 0;
    para.ip = free.ip;
    para.submask = free.mask;
    para.gateway = free.gateway;
    para.dns = free.dns;
    para.lockDefault = 0;
    return sendNetwork(*dev, id, para);
}
