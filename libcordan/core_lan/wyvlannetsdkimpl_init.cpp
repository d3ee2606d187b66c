// The LAN front end's start and stop: the stages of init with their undo
// table, release, the capture probe and one search pass.
#include <QMetaObject>

#include <pcap/pcap.h>

#include "core_base/cordanlog.h"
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
    const drevik_init_param_s param = drevikInitParam();
    const int rc = drevik_init(&param);
    if (rc != MIRV_RET_SUCCESS) {
        CORDAN_ERROR(kTag) << QString("dk net init err %1").arg(rc);
        return Failed;
    }
    return Success;
}

WyvRetError WyvLanNetSdkImpl::startTolvan(const char* name, int maxConnections, int autoReconnect,
                                          int reconnectIntervalSeconds) {
    const int rc = tolvanInit(name, maxConnections, autoReconnect, reconnectIntervalSeconds);
    if (rc != TOLVAN_OK) {
        CORDAN_ERROR(kTag) << QString("tl net init err %1").arg(rc);
        return Failed;
    }
    return Success;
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
    connect(OnvifManager::Instance(), &OnvifManager::sig_deviceSearched, this, &WyvLanNetSdkImpl::onOnvifDeviceSearched,
            Qt::UniqueConnection);

    const bool capture = isNpcapAvailable();
    const int monitorMask = capture ? searchMask : (searchMask & ~NetworkMonitorHandler::kRawSearch);
    if (!NetworkMonitorHandler::Instance()->start(monitorMask, drevik_sadp_msg_callback, mirv_log_callback)) {
        CORDAN_ERROR(kTag) << "network monitor start failed";
        failedStage = 2;
    } else if (startTolvan(name, maxConnections, autoReconnect, reconnectIntervalSeconds) != Success) {
        failedStage = 3;
    } else {
        const uint32_t kinds = capture ? (TOLV_LAN_SRV_BROADCAST | TOLV_LAN_SRV_MULTICAST | TOLV_LAN_SRV_RAW)
                                       : (TOLV_LAN_SRV_BROADCAST | TOLV_LAN_SRV_MULTICAST);
        const int rc = TOLVAN_StartLanService(kinds, TOLVAN_LAN_SEARCH_CALLBACK);
        if (rc != TOLVAN_OK) {
            CORDAN_ERROR(kTag) << QString("tl start srv err %1").arg(rc);
            failedStage = 4;
        }
    }
    if (failedStage == 0) {
        setInited(true);
        return Success;
    }
    if (failedStage == 4) TOLVAN_Release();
    if (failedStage >= 3) NetworkMonitorHandler::Instance()->stop();
    drevik_release();
    return Failed;
}

void WyvLanNetSdkImpl::release() {
    if (inited_.exchange(0) == 0) return;
    TOLVAN_Release();
    drevik_release();
    NetworkMonitorHandler::Instance()->stop();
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
    if (mask & ~kOnvifBit) {
        rc = drevik_sadp_search();
        if (rc != DREVIK_SADP_RET_SUCCESS) CORDAN_ERROR(kTag) << QString("dk search err %1").arg(rc);
    }
    if (mask & kOnvifBit) QMetaObject::invokeMethod(OnvifManager::Instance(), "doSearch", Qt::QueuedConnection);
    return Success;
}

int WyvLanNetSdkImpl::getMIRVPVersion() { return static_cast<int>(drevik_get_version()); }

int WyvLanNetSdkImpl::getDuplicateInterval() const { return duplicateInterval_.load(); }

int WyvLanNetSdkImpl::getSearchMask() const { return searchMask_.load(); }
