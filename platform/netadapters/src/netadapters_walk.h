/* One walk over the rtnetlink messages of a received buffer, shared by the
 * adapter and the neighbour parsers. */
#ifndef OSTREL_NETADAPTERS_WALK_H
#define OSTREL_NETADAPTERS_WALK_H

#include <linux/netlink.h>
#include <stddef.h>

/* Calls on_message for every message other than DONE and ERROR, reading only
 * within `len`. Returns 1 when an NLMSG_DONE was seen, -1 for an NLMSG_ERROR
 * or a buffer too large to walk, else 0. */
static inline int netadapters_walk(const void* buf, size_t len, void (*on_message)(const struct nlmsghdr*, void*),
                                   void* ctx) {
    if (len > 0x7FFFFFFF) return -1;
    int left = (int)len;
    for (const struct nlmsghdr* nh = (const struct nlmsghdr*)buf; NLMSG_OK(nh, left); nh = NLMSG_NEXT(nh, left)) {
        if (nh->nlmsg_type == NLMSG_DONE) return 1;
        if (nh->nlmsg_type == NLMSG_ERROR) return -1;
        on_message(nh, ctx);
    }
    return 0;
}

#endif
