/* Adapter enumeration: three rtnetlink dumps (links, addresses, routes). */
#define _GNU_SOURCE
#include <errno.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ostrel/netadapters.h"

static int dump(int fd, int type, int family, unsigned seq, netadapter_s* table, int max, int* count) {
    struct {
        struct nlmsghdr nh;
        struct rtgenmsg g;
    } req;
    memset(&req, 0, sizeof(req));
    req.nh.nlmsg_len = NLMSG_LENGTH(sizeof(struct rtgenmsg));
    req.nh.nlmsg_type = (unsigned short)type;
    req.nh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    req.nh.nlmsg_seq = seq;
    req.g.rtgen_family = (unsigned char)family;
    if (send(fd, &req, req.nh.nlmsg_len, 0) < 0) return -1;
    static __thread char buf[32768];
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        int rc = poll(&p, 1, 2000);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return -1;
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        int done = netadapters_parse(buf, (size_t)n, table, max, count);
        if (done != 0) return done > 0 ? 0 : -1;
    }
}

static int is_wireless(const char* name) {
    char path[96];
    snprintf(path, sizeof(path), "/sys/class/net/%s/wireless", name);
    if (access(path, F_OK) == 0) return 1;
    snprintf(path, sizeof(path), "/sys/class/net/%s/phy80211", name);
    return access(path, F_OK) == 0;
}

int netadapters_list(netadapter_s* out, int max) {
    if (!out || max < 0) return -1;
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    int count = 0;
    int rc = dump(fd, RTM_GETLINK, AF_UNSPEC, 1, out, max, &count);
    if (rc == 0) rc = dump(fd, RTM_GETADDR, AF_INET, 2, out, max, &count);
    if (rc == 0) rc = dump(fd, RTM_GETROUTE, AF_INET, 3, out, max, &count);
    close(fd);
    if (rc != 0) return -1;
    for (int i = 0; i < count; ++i)
        if (out[i].kind == NETADAPTER_ETHERNET && is_wireless(out[i].name)) out[i].kind = NETADAPTER_WIRELESS;
    return count;
}
