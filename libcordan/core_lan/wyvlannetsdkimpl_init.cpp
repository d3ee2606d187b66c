// The LAN front end's start and stop: the stages of init with their undo
// table, release, the capture probe and one search pass.
#include <QMetaObject>

#include <pcap/pcap.h>

#include <thread>
#include <vector>

#include "core_base/cordanlog.h"
#include "core_lan/landeviceabstract.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "core_netmon/networkmonitorhandler.h"
#include "onvif/onvifmanager.h"

namespace {

const char* const kTag = "(tltsdkipl)";

constexpr int kOnvifBit = NetworkMonitorHandler::kOnvifSearch;

// Whether a live capture can be opened on one adapter that is up and not
// loopback (loopback when nothing else is up). Opening needs CAP_NET_RAW;
// nothing is captured.
bool liveCaptureWorks() {
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* all = nullptr;
    if (pcap_findalldevs(&all, error) != 0) {
        CORDAN_WARNING(kTag) << QString("capture adapters not listed: %1").arg(QString::fromLocal8Bit(error));
        return false;
    }
    const char* chosen = nullptr;
    const char* loopback = nullptr;
    for (pcap_if_t* it = all; it; it = it->next) {
        if (!(it->flags & PCAP_IF_UP) || !it->name) continue;
        if (it->flags & PCAP_IF_LOOPBACK) {
            if (!loopback) loopback = it->name;
        } else if (!chosen) {
            chosen = it->name;
        }
    }
    if (!chosen) chosen = loopback;
    bool works = false;
    if (chosen) {
        pcap_t* capture = pcap_create(chosen, error);
        if (capture) {
            pcap_set_snaplen(capture, 128);
            pcap_set_timeout(capture, 1);
            works = pcap_activate(capture) >= 0;
            pcap_close(capture);
        }
    }
    pcap_freealldevs(all);
    return works;
}

}  // namespace

WyvRetError WyvLanNetSdkImpl::startDrevik() {
    const int rc = libraries_.acquireDrevik(*this);
    if (rc != MIRV_RET_SUCCESS) {
        CORDAN_ERROR(kTag) << QString("dk net init err %1").arg(rc);
        return Failed;
    }
    drevikHeld_ = true;
    return Success;
}

WyvRetError WyvLanNetSdkImpl::startTolvan(const char* name, int maxConnections, int autoReconnect,
                                          int reconnectIntervalSeconds) {
    const int rc = libraries_.acquireTolvan(*this, name, maxConnections, autoReconnect, reconnectIntervalSeconds);
    if (rc != TOLVAN_OK) {
        CORDAN_ERROR(kTag) << QString("tl net init err %1").arg(rc);
        return Failed;
    }
    tolvanHeld_ = true;
    return Success;
}

bool WyvLanNetSdkImpl::startMonitor(int searchMask) {
    if (!searchStages_) return true;
    connect(OnvifManager::Instance(), &OnvifManager::sig_deviceSearched, this, &WyvLanNetSdkImpl::onOnvifDeviceSearched,
            Qt::UniqueConnection);
    const int monitorMask = isNpcapAvailable() ? searchMask : (searchMask & ~NetworkMonitorHandler::kRawSearch);
    if (!NetworkMonitorHandler::Instance()->start(monitorMask, libraries_.searchEntry(), libraries_.logEntry())) {
        CORDAN_ERROR(kTag) << "network monitor start failed";
        return false;
    }
    return true;
}

bool WyvLanNetSdkImpl::startLanService() {
    if (!searchStages_) return true;
    const uint32_t kinds = isNpcapAvailable() ? (TOLV_LAN_SRV_BROADCAST | TOLV_LAN_SRV_MULTICAST | TOLV_LAN_SRV_RAW)
                                              : (TOLV_LAN_SRV_BROADCAST | TOLV_LAN_SRV_MULTICAST);
    const int rc = libraries_.startTolvanLanService(kinds);
    if (rc != TOLVAN_OK) {
        CORDAN_ERROR(kTag) << QString("tl start srv err %1").arg(rc);
        return false;
    }
    return true;
}

WyvRetError WyvLanNetSdkImpl::init(const char* name, int maxConnections, int autoReconnect,
                                   int reconnectIntervalSeconds, int duplicateIntervalMs, int autoSyncTime,
                                   unsigned heartbeatInterval, unsigned heartbeatTimeoutCount, int searchMask) {
    if (isInited()) {
        CORDAN_WARNING(kTag) << "sdk has inited";
        return AlreadyInited;
    }
    if (maxConnections < 1) {
        CORDAN_ERROR(kTag) << QString("max_conn_num %1").arg(maxConnections);
        return InvalidParam;
    }
    duplicateInterval_.store(duplicateIntervalMs);
    keepOptions(autoSyncTime != 0, static_cast<int>(heartbeatInterval), static_cast<int>(heartbeatTimeoutCount));
    searchMask_.store(searchMask);

    // The stage that failed decides what is undone: 4 releases libtolvan,
    // 3 and 4 stop the monitor, 2 to 4 release libdrevik.
    int failedStage = 0;
    if (startDrevik() != Success) return Failed;
    if (!startMonitor(searchMask))
        failedStage = 2;
    else if (startTolvan(name, maxConnections, autoReconnect, reconnectIntervalSeconds) != Success)
        failedStage = 3;
    else if (!startLanService())
        failedStage = 4;
    if (failedStage == 0) {
        setInited(true);
        return Success;
    }
    if (failedStage == 4) {
        libraries_.releaseTolvan(*this);
        tolvanHeld_ = false;
    }
    if (failedStage >= 3 && searchStages_) NetworkMonitorHandler::Instance()->stop();
    libraries_.releaseDrevik(*this);
    drevikHeld_ = false;
    return Failed;
}

void WyvLanNetSdkImpl::release() {
    if (!isInited()) return;
    // Still initialised, so each device's end goes through the libraries
    // and is logged as usual. A camera that is gone holds its end for the
    // library's request time, so the LAN devices end side by side; the
    // others end here, on the caller's thread, as they expect.
    std::vector<std::thread> ending;
    for (const QSharedPointer<DeviceAbstract>& device : registry_.newestFirst()) {
        if (dynamic_cast<LanDeviceAbstract*>(device.data()))
            ending.emplace_back([device] { device->disconnect(); });
        else
            device->disconnect();
    }
    for (std::thread& end : ending) end.join();
    if (inited_.exchange(0) == 0) return;
    if (tolvanHeld_) libraries_.releaseTolvan(*this);
    if (drevikHeld_) libraries_.releaseDrevik(*this);
    tolvanHeld_ = drevikHeld_ = false;
    if (searchStages_) NetworkMonitorHandler::Instance()->stop();
}

bool WyvLanNetSdkImpl::isNpcapAvailable() const { return npcapAvailable_.load() != 0; }

bool WyvLanNetSdkImpl::checkNpcap() {
    if (liveCaptureWorks()) return true;
    npcapAvailable_.store(0);
    CORDAN_WARNING(kTag) << "sniffer not running!";
    return false;
}

WyvRetError WyvLanNetSdkImpl::lanSearchOnce() {
    if (!isInited()) return NotInited;
    ageSearchTable();
    int rc = TOLVAN_LanSearchOnce();
    if (rc != TOLVAN_OK) CORDAN_ERROR(kTag) << QString("tl lan search err %1").arg(rc);
    const int mask = searchMask_.load();
    if ((mask & ~kOnvifBit) && searchStages_) {
        rc = drevik_sadp_search();
        if (rc != DREVIK_SADP_RET_SUCCESS) CORDAN_ERROR(kTag) << QString("dk search err %1").arg(rc);
    }
    if ((mask & kOnvifBit) && searchStages_)
        QMetaObject::invokeMethod(OnvifManager::Instance(), "doSearch", Qt::QueuedConnection);
    return Success;
}

int WyvLanNetSdkImpl::getMIRVPVersion() { return static_cast<int>(drevik_get_version()); }

int WyvLanNetSdkImpl::getDuplicateInterval() const { return duplicateInterval_.load(); }

int WyvLanNetSdkImpl::getSearchMask() const { return searchMask_.load(); }
