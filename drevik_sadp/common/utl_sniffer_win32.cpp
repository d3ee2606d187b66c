#include "utl_sniffer_win32.h"

#include <pcap/pcap.h>
#include <pthread.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "mirv_sadp_defs.h"
#include "utl_log.h"
#include "utl_thread.h"

#define SADP_LOG(level, ...) UTL_LOG((level), "SADP", __VA_ARGS__)

struct utl_sniffer_s {
    int id;
    pcap_t* handle;
    char name[40];
    uint16_t ether_type;
    uint8_t mac[6];
    utl_sniffer_recv_func recv;
    pthread_t thread;
    // One pcap handle is not meant for concurrent sends; the capture loop on
    // its own thread is fine beside them.
    std::mutex sendMutex;
};

namespace {

enum {
    kSnapLen = 65536,
    kReadTimeoutMs = 1000,
    kNetmask = 0xFFFFFF,
};

const uint8_t kBroadcastMac[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

struct CaptureList {
    pthread_rwlock_t lock = PTHREAD_RWLOCK_INITIALIZER;
    std::vector<utl_sniffer_s*> records;
    int lastId = 0;  // under the lock, exclusive
};

CaptureList& captureList() {
    // Never destroyed: receive threads may run until the process ends.
    static CaptureList* list = new CaptureList;
    return *list;
}

int nextId(CaptureList& list) {
    list.lastId = list.lastId >= INT_MAX ? 1 : list.lastId + 1;
    return list.lastId;
}

void packetHandler(u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
    const utl_sniffer_s* rec = reinterpret_cast<const utl_sniffer_s*>(user);
    if (header->caplen != header->len) {
        SADP_LOG(UTL_LOG_ERROR, "packet may be bad, %u-%u", header->caplen, header->len);
        return;
    }
    if (header->caplen < MIRV_SADP_MIN_FRAME || header->caplen > MIRV_SADP_MAX_FRAME) {
        SADP_LOG(UTL_LOG_WARN, "invalid packet len %u", header->caplen);
        return;
    }
    if (std::memcmp(bytes, rec->mac, 6) != 0 && std::memcmp(bytes, kBroadcastMac, 6) != 0) return;
    // A writable copy: the message handler builds answers in place.
    static thread_local uint8_t msg[MIRV_SADP_MAX_RAW_MSG + 1];
    const uint32_t len = header->caplen - MIRV_SADP_ETHER_HEAD_LEN;
    std::memcpy(msg, bytes + MIRV_SADP_ETHER_HEAD_LEN, len);
    msg[len] = '\0';
    uint8_t src[6];
    std::memcpy(src, bytes + 6, 6);
    rec->recv(rec->id, src, msg, len);
}

void* recvThread(void* arg) {
    utl_sniffer_s* rec = static_cast<utl_sniffer_s*>(arg);
    const uint8_t* m = rec->mac;
    SADP_LOG(UTL_LOG_INFO, "capture %p on %02x:%02x:%02x:%02x:%02x:%02x started", static_cast<void*>(rec->handle),
             m[0], m[1], m[2], m[3], m[4], m[5]);
    pcap_loop(rec->handle, -1, packetHandler, reinterpret_cast<u_char*>(rec));
    SADP_LOG(UTL_LOG_INFO, "capture %p on %02x:%02x:%02x:%02x:%02x:%02x exit", static_cast<void*>(rec->handle), m[0],
             m[1], m[2], m[3], m[4], m[5]);
    return nullptr;
}

// The capture device whose name equals the adapter's; containment would
// take "veth1" for "eth1".
bool findDevice(const char* iface) {
    char errbuf[PCAP_ERRBUF_SIZE] = {0};
    pcap_if_t* all = nullptr;
    if (pcap_findalldevs(&all, errbuf) != 0) {
        SADP_LOG(UTL_LOG_ERROR, "Error in pcap_findalldevs: %s", errbuf);
        return false;
    }
    bool found = false;
    for (pcap_if_t* d = all; d && !found; d = d->next) found = d->name && std::strcmp(d->name, iface) == 0;
    pcap_freealldevs(all);
    if (!found) SADP_LOG(UTL_LOG_ERROR, "find no adapter named %s", iface);
    return found;
}

pcap_t* npcapOpen(const char* iface, uint16_t etherType) {
    if (!findDevice(iface)) return nullptr;
    char errbuf[PCAP_ERRBUF_SIZE] = {0};
    pcap_t* handle = pcap_create(iface, errbuf);
    if (!handle) {
        SADP_LOG(UTL_LOG_ERROR, "Unable to open the adapter.");
        return nullptr;
    }
    // Immediate mode hands every frame over at once, where the original
    // driver was told to copy from 78 buffered bytes on.
    pcap_set_snaplen(handle, kSnapLen);
    pcap_set_promisc(handle, 1);
    pcap_set_timeout(handle, kReadTimeoutMs);
    pcap_set_immediate_mode(handle, 1);
    if (pcap_activate(handle) < 0) {
        SADP_LOG(UTL_LOG_ERROR, "Unable to open the adapter.");
        pcap_close(handle);
        return nullptr;
    }
    char filter[32];
    std::snprintf(filter, sizeof filter, "ether proto 0x%x", etherType);
    bpf_program program{};
    if (pcap_compile(handle, &program, filter, 1, kNetmask) < 0) {
        SADP_LOG(UTL_LOG_ERROR, "Error compiling filter: wrong syntax.");
        pcap_close(handle);
        return nullptr;
    }
    int rc = pcap_setfilter(handle, &program);
    pcap_freecode(&program);
    if (rc < 0) {
        SADP_LOG(UTL_LOG_ERROR, "Error setting the filter");
        pcap_close(handle);
        return nullptr;
    }
    SADP_LOG(UTL_LOG_INFO, "create capture handle %p", static_cast<void*>(handle));
    return handle;
}

}  // namespace

utl_sniffer_s* utl_sniffer_start(const char* iface, uint16_t ether_type, const uint8_t mac[6],
                                 utl_sniffer_recv_func recv, int* capture_id) {
    pcap_t* handle = npcapOpen(iface, ether_type);
    if (!handle) return nullptr;
    utl_sniffer_s* rec = new utl_sniffer_s;
    rec->handle = handle;
    std::snprintf(rec->name, sizeof rec->name, "%s", iface);
    rec->ether_type = ether_type;
    std::memcpy(rec->mac, mac, 6);
    rec->recv = recv;

    CaptureList& list = captureList();
    pthread_rwlock_wrlock(&list.lock);
    rec->id = nextId(list);
    list.records.push_back(rec);
    if (utl_thread_create(&rec->thread, recvThread, rec, 0) != 0) {
        list.records.pop_back();
        pthread_rwlock_unlock(&list.lock);
        pcap_close(handle);
        delete rec;
        return nullptr;
    }
    pthread_rwlock_unlock(&list.lock);
    if (capture_id) *capture_id = rec->id;
    return rec;
}

int utl_sniffer_stop(int capture_id) {
    CaptureList& list = captureList();
    pthread_rwlock_wrlock(&list.lock);
    auto it = std::find_if(list.records.begin(), list.records.end(),
                           [capture_id](const utl_sniffer_s* r) { return r->id == capture_id; });
    if (it == list.records.end()) {
        pthread_rwlock_unlock(&list.lock);
        return -1;
    }
    utl_sniffer_s* rec = *it;
    SADP_LOG(UTL_LOG_INFO, "stop sadp=%p(%d), iface=%s)", static_cast<void*>(rec), rec->id, rec->name);
    pcap_breakloop(rec->handle);
    utl_thread_join(rec->thread);
    pcap_close(rec->handle);
    list.records.erase(it);
    pthread_rwlock_unlock(&list.lock);
    delete rec;
    return 0;
}

int utl_sniffer_send(int capture_id, const uint8_t dst_mac[6], const uint8_t* msg, uint32_t len) {
    if (!msg || len == 0) {
        SADP_LOG(UTL_LOG_ERROR, "invalid param (data=%p, len=%d)", static_cast<const void*>(msg),
                 static_cast<int>(len));
        return -1;
    }
    if (len > MIRV_SADP_MAX_RAW_MSG) {
        SADP_LOG(UTL_LOG_ERROR, "invalid param (data=%p, len=%d)", static_cast<const void*>(msg),
                 static_cast<int>(len));
        return -1;
    }
    CaptureList& list = captureList();
    pthread_rwlock_rdlock(&list.lock);
    auto it = std::find_if(list.records.begin(), list.records.end(),
                           [capture_id](const utl_sniffer_s* r) { return r->id == capture_id; });
    if (it == list.records.end()) {
        pthread_rwlock_unlock(&list.lock);
        SADP_LOG(UTL_LOG_ERROR, "find no sadp %d", capture_id);
        return -1;
    }
    utl_sniffer_s* rec = *it;
    uint8_t frame[MIRV_SADP_MAX_FRAME];
    std::memcpy(frame, dst_mac, 6);
    std::memcpy(frame + 6, rec->mac, 6);
    frame[12] = static_cast<uint8_t>(rec->ether_type >> 8);
    frame[13] = static_cast<uint8_t>(rec->ether_type & 0xff);
    std::memcpy(frame + MIRV_SADP_ETHER_HEAD_LEN, msg, len);
    int rc = 0;
    {
        std::lock_guard<std::mutex> guard(rec->sendMutex);
        if (pcap_sendpacket(rec->handle, frame, static_cast<int>(MIRV_SADP_ETHER_HEAD_LEN + len)) != 0) {
            SADP_LOG(UTL_LOG_ERROR, "send packet failed: %s", pcap_geterr(rec->handle));
            rc = -1;
        }
    }
    pthread_rwlock_unlock(&list.lock);
    return rc;
}
