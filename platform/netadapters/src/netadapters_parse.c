/* Folding rtnetlink dump and notification messages into adapter records. */
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <string.h>

#include "netadapters_walk.h"
#include "ostrel/netadapters.h"

static netadapter_s* find_index(netadapter_s* table, int count, int index) {
    for (int i = 0; i < count; ++i)
        if (table[i].index == index) return &table[i];
    return NULL;
}

static uint32_t prefix_mask(unsigned prefix) {
    if (prefix == 0) return 0;
    if (prefix > 32) prefix = 32;
    uint32_t host = prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
    return __builtin_bswap32(host);
}

static void on_link(const struct nlmsghdr* nh, netadapter_s* table, int max, int* count) {
    if (nh->nlmsg_len < NLMSG_LENGTH(sizeof(struct ifinfomsg))) return;
    const struct ifinfomsg* ifi = (const struct ifinfomsg*)NLMSG_DATA(nh);
    netadapter_s* a = find_index(table, *count, ifi->ifi_index);
    if (!a) {
        if (*count >= max) return;
        a = &table[(*count)++];
        memset(a, 0, sizeof(*a));
        a->index = ifi->ifi_index;
    }
    a->up = (ifi->ifi_flags & IFF_UP) != 0;
    a->running = (ifi->ifi_flags & IFF_RUNNING) != 0;
    a->loopback = (ifi->ifi_flags & IFF_LOOPBACK) != 0;
    a->kind = ifi->ifi_type == ARPHRD_ETHER ? NETADAPTER_ETHERNET : NETADAPTER_OTHER;
    int attrLen = (int)nh->nlmsg_len - (int)NLMSG_LENGTH(sizeof(*ifi));
    for (const struct rtattr* rta = IFLA_RTA(ifi); RTA_OK(rta, attrLen); rta = RTA_NEXT(rta, attrLen)) {
        size_t n = RTA_PAYLOAD(rta);
        if (rta->rta_type == IFLA_IFNAME) {
            if (n >= NETADAPTER_NAME_MAX) n = NETADAPTER_NAME_MAX - 1;
            memcpy(a->name, RTA_DATA(rta), n);
            a->name[n] = '\0';
            a->name[strnlen(a->name, n)] = '\0';
        } else if (rta->rta_type == IFLA_ADDRESS) {
            if (n > sizeof(a->mac)) n = sizeof(a->mac);
            memcpy(a->mac, RTA_DATA(rta), n);
            a->mac_len = (uint32_t)n;
        }
    }
}

static void on_addr(const struct nlmsghdr* nh, netadapter_s* table, int count) {
    if (nh->nlmsg_len < NLMSG_LENGTH(sizeof(struct ifaddrmsg))) return;
    const struct ifaddrmsg* ifa = (const struct ifaddrmsg*)NLMSG_DATA(nh);
    if (ifa->ifa_family != AF_INET) return;
    netadapter_s* a = find_index(table, count, (int)ifa->ifa_index);
    if (!a || a->ipv4_count >= NETADAPTER_MAX_IPV4) return;
    uint32_t local = 0, address = 0;
    int haveLocal = 0, haveAddress = 0;
    int attrLen = (int)nh->nlmsg_len - (int)NLMSG_LENGTH(sizeof(*ifa));
    for (const struct rtattr* rta = IFA_RTA(ifa); RTA_OK(rta, attrLen); rta = RTA_NEXT(rta, attrLen)) {
        if (RTA_PAYLOAD(rta) < 4) continue;
        if (rta->rta_type == IFA_LOCAL) {
            memcpy(&local, RTA_DATA(rta), 4);
            haveLocal = 1;
        } else if (rta->rta_type == IFA_ADDRESS) {
            memcpy(&address, RTA_DATA(rta), 4);
            haveAddress = 1;
        }
    }
    if (!haveLocal && !haveAddress) return;
    netadapter_ipv4_s* e = &a->ipv4[a->ipv4_count++];
    e->addr = haveLocal ? local : address;
    e->mask = prefix_mask(ifa->ifa_prefixlen);
}

static void on_route(const struct nlmsghdr* nh, netadapter_s* table, int count) {
    if (nh->nlmsg_len < NLMSG_LENGTH(sizeof(struct rtmsg))) return;
    const struct rtmsg* rt = (const struct rtmsg*)NLMSG_DATA(nh);
    if (rt->rtm_family != AF_INET || rt->rtm_dst_len != 0 || rt->rtm_table != RT_TABLE_MAIN) return;
    uint32_t gateway = 0;
    int oif = 0, haveGateway = 0;
    int attrLen = (int)nh->nlmsg_len - (int)NLMSG_LENGTH(sizeof(*rt));
    for (const struct rtattr* rta = RTM_RTA(rt); RTA_OK(rta, attrLen); rta = RTA_NEXT(rta, attrLen)) {
        if (RTA_PAYLOAD(rta) < 4) continue;
        if (rta->rta_type == RTA_GATEWAY) {
            memcpy(&gateway, RTA_DATA(rta), 4);
            haveGateway = 1;
        } else if (rta->rta_type == RTA_OIF) {
            memcpy(&oif, RTA_DATA(rta), 4);
        }
    }
    netadapter_s* a = haveGateway ? find_index(table, count, oif) : NULL;
    if (a && a->gateway == 0) a->gateway = gateway;
}

struct adapter_fold {
    netadapter_s* table;
    int max;
    int* count;
};

static void on_message(const struct nlmsghdr* nh, void* ctx) {
    struct adapter_fold* f = (struct adapter_fold*)ctx;
    switch (nh->nlmsg_type) {
    case RTM_NEWLINK:
        on_link(nh, f->table, f->max, f->count);
        break;
    case RTM_NEWADDR:
        on_addr(nh, f->table, *f->count);
        break;
    case RTM_NEWROUTE:
        on_route(nh, f->table, *f->count);
        break;
    default:
        break;
    }
}

int netadapters_parse(const void* buf, size_t len, netadapter_s* table, int max, int* count) {
    if (!buf || !table || !count) return -1;
    struct adapter_fold f = {table, max, count};
    return netadapters_walk(buf, len, on_message, &f);
}
