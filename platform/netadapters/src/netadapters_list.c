/* Adapter enumeration (three rtnetlink dumps: links, addresses, routes), the
 * neighbour table dump and the sysfs tests of an interface. */
#define _GNU_SOURCE
#include <errno.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ostrel/netadapters.h"

/* Folds one received buffer; 1 = dump complete, -1 = error, 0 = more. */
typedef int (*fold_fn)(const void* buf, size_t len, void* ctx);

static int dump(int fd, int type, const void* body, size_t bodyLen, unsigned seq, fold_fn fold, void* ctx) {
    struct {
        struct nlmsghdr nh;
        char body[16];
    } req;
    if (bodyLen > sizeof(req.body)) return -1;
    memset(&req, 0, sizeof(req));
    req.nh.nlmsg_len = NLMSG_LENGTH(bodyLen);
    req.nh.nlmsg_type = (unsigned short)type;
    req.nh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    req.nh.nlmsg_seq = seq;
    memcpy(req.body, body, bodyLen);
    if (send(fd, &req, req.nh.nlmsg_len, 0) < 0) return -1;
    static __thread char buf[32768] __attribute__((aligned(4)));
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        int rc = poll(&p, 1, 2000);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return -1;
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        int done = fold(buf, (size_t)n, ctx);
        if (done != 0) return done > 0 ? 0 : -1;
    }
}

struct adapter_table {
    netadapter_s* out;
    int max;
    int count;
};

static int fold_adapters(const void* buf, size_t len, void* ctx) {
    struct adapter_table* t = (struct adapter_table*)ctx;
    return netadapters_parse(buf, len, t->out, t->max, &t->count);
}

static int dump_adapters(int fd, int type, unsigned seq, struct adapter_table* t) {
    struct rtgenmsg g = {AF_UNSPEC};
    if (type != RTM_GETLINK) g.rtgen_family = AF_INET;
    return dump(fd, type, &g, sizeof(g), seq, fold_adapters, t);
}

static int sysfs_entry_exists(const char* root, const char* name, const char* entry) {
    /* An interface name never holds a slash or is a dot entry: anything else
     * could name a path outside the interface's folder. */
    if (!name || !*name || strchr(name, '/') || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
    char path[512];
    int n = snprintf(path, sizeof(path), "%s/%s/%s", root ? root : "/sys/class/net", name, entry);
    if (n < 0 || (size_t)n >= sizeof(path)) return 0;
    return access(path, F_OK) == 0;
}

static int is_wireless(const char* name) {
    return sysfs_entry_exists(NULL, name, "wireless") || sysfs_entry_exists(NULL, name, "phy80211");
}

int netadapters_is_physical_at(const char* sysfs_net_root, const char* name) {
    return sysfs_entry_exists(sysfs_net_root, name, "device");
}

int netadapters_is_physical(const char* name) { return netadapters_is_physical_at(NULL, name); }

int netadapters_list(netadapter_s* out, int max) {
    if (!out || max < 0) return -1;
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    struct adapter_table t = {out, max, 0};
    int rc = dump_adapters(fd, RTM_GETLINK, 1, &t);
    if (rc == 0) rc = dump_adapters(fd, RTM_GETADDR, 2, &t);
    if (rc == 0) rc = dump_adapters(fd, RTM_GETROUTE, 3, &t);
    close(fd);
    if (rc != 0) return -1;
    for (int i = 0; i < t.count; ++i)
        if (out[i].kind == NETADAPTER_ETHERNET && is_wireless(out[i].name)) out[i].kind = NETADAPTER_WIRELESS;
    return t.count;
}

struct neighbour_table {
    netadapter_neighbour_s* out;
    int max;
    int count;
};

static int fold_neighbours(const void* buf, size_t len, void* ctx) {
    struct neighbour_table* t = (struct neighbour_table*)ctx;
    return netadapters_parse_neighbours(buf, len, t->out, t->max, &t->count);
}

int netadapters_neighbours(netadapter_neighbour_s* out, int max) {
    if (!out || max < 0) return -1;
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    struct ndmsg nd;
    memset(&nd, 0, sizeof(nd));
    nd.ndm_family = AF_INET;
    struct neighbour_table t = {out, max, 0};
    int rc = dump(fd, RTM_GETNEIGH, &nd, sizeof(nd), 1, fold_neighbours, &t);
    close(fd);
    if (rc != 0) return -1;
    for (int i = 0; i < t.count; ++i) {
        char name[IF_NAMESIZE];
        if (if_indextoname((unsigned)out[i].index, name)) snprintf(out[i].name, sizeof(out[i].name), "%s", name);
    }
    return t.count;
}
