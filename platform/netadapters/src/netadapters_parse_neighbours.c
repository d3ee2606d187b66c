/* Folding rtnetlink neighbour dump messages into neighbour records. */
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <string.h>
#include <sys/socket.h>

#include "ostrel/netadapters.h"

/* Walks the netlink messages of one received buffer and appends a record to the caller's table for
   IPv4 neighbours that carry a destination address, while there is room.
   netadapters_parse_neighbours checks the arguments, steps through the headers and hands
   RTM_NEWNEIGH messages to on_neighbour, which reads the attributes. The count is read and
   advanced but not reset here, so the caller must set it before the first buffer, and later
   buffers append behind earlier ones. */
static void on_neighbour(const struct nlmsghdr* nh, netadapter_neighbour_s* out, int max, int* count) {
    if (nh->nlmsg_len < NLMSG_LENGTH(sizeof(struct ndmsg))) return;
    const struct ndmsg* nd = (const struct ndmsg*)NLMSG_DATA(nh);
    if (nd->ndm_family != AF_INET || *count >= max) return;
    uint32_t addr = 0;
    int haveAddr = 0, haveLladdr = 0;
    /* Bytes of attributes behind the ndmsg: a 48-byte message leaves 48 - 28 = 20. */
    int attrLen = (int)nh->nlmsg_len - (int)NLMSG_LENGTH(sizeof(*nd));
    for (const struct rtattr* rta = (const struct rtattr*)((const char*)nd + NLMSG_ALIGN(sizeof(*nd)));
         RTA_OK(rta, attrLen); rta = RTA_NEXT(rta, attrLen)) {
        if (rta->rta_type == NDA_DST && RTA_PAYLOAD(rta) == 4) {
            memcpy(&addr, RTA_DATA(rta), 4);
            haveAddr = 1;
        } else if (rta->rta_type == NDA_LLADDR && RTA_PAYLOAD(rta) > 0) {
            haveLladdr = 1;
        }
    }
    if (!haveAddr) return;
    netadapter_neighbour_s* e = &out[(*count)++];
    /* Clears the fields that no line below sets, such as the name. */
    memset(e, 0, sizeof(*e));
    e->index = nd->ndm_ifindex;
    e->addr = addr;
    e->state = nd->ndm_state;
    e->has_lladdr = haveLladdr;
}

int netadapters_parse_neighbours(const void* buf, size_t len, netadapter_neighbour_s* out, int max, int* count) {
    if (!buf || !out || !count || max < 0 || len > 0x7FFFFFFF) return -1;
    int left = (int)len;
    for (const struct nlmsghdr* nh = (const struct nlmsghdr*)buf; NLMSG_OK(nh, left); nh = NLMSG_NEXT(nh, left)) {
        switch (nh->nlmsg_type) {
        case NLMSG_DONE:
            return 1;
        case NLMSG_ERROR:
            return -1;
        case RTM_NEWNEIGH:
            on_neighbour(nh, out, max, count);
            break;
        default:
            break;
        }
    }
    return 0;
}
