#ifndef OSTREL_NETADAPTERS_H
#define OSTREL_NETADAPTERS_H
/*
 * The machine's network adapters on Linux: enumeration over rtnetlink (links,
 * IPv4 addresses, default gateways) and a change watcher that calls back once
 * per burst of netlink link, address and route messages.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NETADAPTER_NAME_MAX 16
#define NETADAPTER_MAX_IPV4 16

enum { NETADAPTER_OTHER = -1, NETADAPTER_ETHERNET = 0, NETADAPTER_WIRELESS = 1 };

typedef struct netadapter_ipv4_s {
    uint32_t addr; /* network order */
    uint32_t mask; /* network order */
} netadapter_ipv4_s;

typedef struct netadapter_s {
    char name[NETADAPTER_NAME_MAX]; /* interface name: the adapter's identifier */
    int index;
    int kind;                       /* NETADAPTER_* */
    int up;
    int running;
    int loopback;
    uint8_t mac[8];
    uint32_t mac_len;
    uint32_t gateway; /* default gateway through this adapter, network order; 0 = none */
    int ipv4_count;
    netadapter_ipv4_s ipv4[NETADAPTER_MAX_IPV4];
} netadapter_s;

/* Every adapter of the caller's network namespace; the count, or -1. */
int netadapters_list(netadapter_s* out, int max);

/* Folds rtnetlink messages (RTM_NEWLINK, RTM_NEWADDR, RTM_NEWROUTE) into the
 * table of *count adapters (at most max). Reads only within `len`. Returns 1
 * when an NLMSG_DONE was seen, -1 for an NLMSG_ERROR, else 0. */
int netadapters_parse(const void* buf, size_t len, netadapter_s* table, int max, int* count);

/* Whether the interface sits on a device of its own (a network card, not a
 * veth, bridge, tunnel or dummy): <root>/<name>/device exists. NULL root:
 * /sys/class/net. */
int netadapters_is_physical_at(const char* sysfs_net_root, const char* name);
int netadapters_is_physical(const char* name);

/* One entry of the kernel's IPv4 neighbour table. */
typedef struct netadapter_neighbour_s {
    int index;                      /* interface index */
    char name[NETADAPTER_NAME_MAX]; /* interface name; "" when it has gone */
    uint32_t addr;                  /* network order */
    uint16_t state;                 /* NUD_* */
    int has_lladdr;                 /* a link-layer address is known */
} netadapter_neighbour_s;

/* The IPv4 neighbour table of the caller's namespace; the count, or -1. */
int netadapters_neighbours(netadapter_neighbour_s* out, int max);

/* Appends the IPv4 entries of RTM_NEWNEIGH messages to the *count entries of
 * out (at most max). Reads only within `len`. Returns 1 when an NLMSG_DONE
 * was seen, -1 for an NLMSG_ERROR, else 0. */
int netadapters_parse_neighbours(const void* buf, size_t len, netadapter_neighbour_s* out, int max, int* count);

typedef void (*netadapters_change_fn)(void* ctx);
typedef struct netadapters_watch_s netadapters_watch_s;

/* Starts a thread that calls fn(ctx) once per burst of adapter changes in the
 * caller's namespace; NULL when it cannot. */
netadapters_watch_s* netadapters_watch_start(netadapters_change_fn fn, void* ctx);
/* Stops the thread and waits for it; no call of fn follows. */
void netadapters_watch_stop(netadapters_watch_s* watch);

#ifdef __cplusplus
}
#endif
#endif
