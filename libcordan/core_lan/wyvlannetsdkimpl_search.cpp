// The LAN front end's search table: one record per serial number, merged
// from the Tolvan LAN search, the search library and ONVIF discovery, aged
// at every search pass, each accepted answer reported by sig_deviceSrched.
#include <QByteArray>

#include <algorithm>
#include <cstring>

#include "core_base/cordanlog.h"
#include "core_base/wyvtickcount.h"
#include "core_common/wyvmessageparse.h"
#include "core_lan/lansearchsources.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "onvif/onvifsearchrecord.h"

namespace {

const char* const kTag = "(tltsdkipl)";

constexpr uint64_t kAgeLimitMs = 120000;

int cmdProtocolOf(const WyvDevSrchUserData& record) { return (record.netProtocolSet & 0x80) ? 1 : 0; }

// A peer record of any size into the record's 128 bytes; a larger one is cut.
void copyPeer(WyvDevSrchUserData& record, const void* peer, int size) {
    const int n = peer ? std::clamp(size, 0, static_cast<int>(sizeof record.peer)) : 0;
    std::memset(record.peer, 0, sizeof record.peer);
    if (n > 0) std::memcpy(record.peer, peer, static_cast<size_t>(n));
    record.peerSize = n;
}

QString serialOf(const WyvDevSrchUserData& record) {
    return QString::fromUtf8(record.serialNo, static_cast<int>(strnlen(record.serialNo, sizeof record.serialNo)));
}

QString addressOf(const WyvDevSrchUserData& record) {
    return QString::fromUtf8(record.address, static_cast<int>(strnlen(record.address, sizeof record.address)));
}

// foundAt of `later` minus that of `earlier` is below the interval.
bool within(const WyvDevSrchUserData& later, const WyvDevSrchUserData& earlier, int intervalMs) {
    const int64_t gap = static_cast<int64_t>(later.foundAt) - static_cast<int64_t>(earlier.foundAt);
    return gap < intervalMs;
}

}  // namespace

void WyvLanNetSdkImpl::storeAndReport(QHash<QString, WyvDevSrchUserData>& table, const WyvDevSrchUserData& record) {
    table.insert(serialOf(record), record);
    if (reporter_) reporter_(record);
}

void WyvLanNetSdkImpl::TOLVAN_LAN_SEARCH_CALLBACK(tolv_lan_srv_e kind, char* data, int len, void* peer, int peer_size) {
    if (!isInited()) return;
    handleTOLVANSerchCallback(static_cast<int>(kind), data, len, peer, peer_size);
}

void WyvLanNetSdkImpl::drevik_sadp_msg_callback(const drevik_sadp_peer_s* peer, uint8_t* payload, uint32_t len,
                                                drevik_sadp_peer_s* peer_copy) {
    if (!isInited()) return;
    handleDREVIKSearchCallback(peer, payload, len, peer_copy);
}

void WyvLanNetSdkImpl::handleTOLVANSerchCallback(int kind, const char* text, int length, const void* peer,
                                                 int peerSize) {
    WyvDevSrchUserData record;
    if (WyvMessageParse::parseLanSearchData(text, length, record) == -1) {
        CORDAN_ERROR(kTag) << "invalid tl searched msg";
        return;
    }
    record.foundAt = tick_.now();
    record.searchSource = kind;
    record.cmdProtocol = cmdProtocolOf(record);
    copyPeer(record, peer, peerSize);

    const int interval = getDuplicateInterval();
    registry_.withSearchTable([&](QHash<QString, WyvDevSrchUserData>& table) {
        const auto stored = table.constFind(serialOf(record));
        if (stored != table.constEnd()) {
            if (stored->searchSource == lansearch::kSearchLibrary && within(record, *stored, interval)) return;
            if (stored->searchSource == lansearch::kTolvanRaw && kind != lansearch::kTolvanRaw) {
                if (within(record, *stored, interval)) return;
                CORDAN_WARNING(kTag) << QString::asprintf("[%s] (sniffer --> %d)",
                                                          addressOf(record).toUtf8().constData(), kind);
            }
        }
        storeAndReport(table, record);
    });
}

void WyvLanNetSdkImpl::handleDREVIKSearchCallback(const drevik_sadp_peer_s* peer, const uint8_t* payload,
                                                  uint32_t length, const void* peerCopy) {
    WyvDevSrchUserData record;
    const int textLength = length > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(length);
    if (WyvMessageParse::parseLanSearchData(reinterpret_cast<const char*>(payload), textLength, record) == -1) {
        CORDAN_ERROR(kTag) << "invalid dk searched msg";
        return;
    }
    record.foundAt = tick_.now();
    record.searchSource = lansearch::kSearchLibrary;
    record.transport = peer ? static_cast<int>(peer->sadp_type) : 0;
    copyPeer(record, peerCopy, DREVIK_SADP_PEER_COPY_SIZE);
    record.cmdProtocol = cmdProtocolOf(record);
    const bool stored = registry_.withSearchTable([&](QHash<QString, WyvDevSrchUserData>& table) {
        const auto found = table.constFind(serialOf(record));
        // A raw-Ethernet answer is never replaced by a UDP one.
        if (found != table.constEnd() && record.transport == lansearch::kTransportUdp &&
            found->transport == lansearch::kTransportRaw)
            return false;
        table.insert(serialOf(record), record);
        return true;
    });
    if (stored && reporter_) reporter_(record);
}

void WyvLanNetSdkImpl::onOnvifDeviceSearched(const OnvifDeviceInfo& info) {
    WyvDevSrchUserData record = onvifSearchRecord(info);
    registry_.withSearchTable([&](QHash<QString, WyvDevSrchUserData>& table) {
        const auto stored = table.constFind(serialOf(record));
        // A device a LAN search reported is not reported again through ONVIF.
        if (stored != table.constEnd() && stored->searchSource != lansearch::kOnvif) return;
        record.foundAt = tick_.now();
        storeAndReport(table, record);
    });
}

void WyvLanNetSdkImpl::ageSearchTable() { registry_.ageSearchTable(tick_.now(), kAgeLimitMs); }

bool WyvLanNetSdkImpl::searchRecord(const QString& serialNo, WyvDevSrchUserData* out) {
    return registry_.searchRecord(serialNo, out);
}

int WyvLanNetSdkImpl::searchRecordCount() { return registry_.searchRecordCount(); }
