/* Change watcher: netlink link, IPv4 address and IPv4 route groups; one
 * callback per burst (messages closer than 100 ms apart). */
#define _GNU_SOURCE
#include <errno.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ostrel/netadapters.h"

/* Runs a background thread that turns bursts of kernel network-change messages into single calls
   of the caller's function. netadapters_watch_start opens a netlink socket and an eventfd and
   starts watch_loop, which empties the socket through drain without looking at the contents;
   netadapters_watch_stop writes the eventfd to end the thread. The callback runs on that thread,
   so its context must stay valid until stop returns. */
struct netadapters_watch_s {
    int nl;
    int wake;
    pthread_t thread;
    netadapters_change_fn fn;
    void* ctx;
};

static int drain(int fd) {
    char buf[8192];
    int got = 0;
    for (;;) {
        /* MSG_DONTWAIT makes an emptied socket return an error instead of blocking, which ends the
           loop. */
        ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0) {
            got = 1;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        /* ENOBUFS: messages were lost, which is a change all the same. */
        if (n < 0 && errno == ENOBUFS) {
            got = 1;
            continue;
        }
        return got;
    }
}

static void* watch_loop(void* arg) {
    struct netadapters_watch_s* w = (struct netadapters_watch_s*)arg;
    int pending = 0;
    for (;;) {
        struct pollfd p[2] = {{w->nl, POLLIN, 0}, {w->wake, POLLIN, 0}};
        /* Waits without limit while idle; after a message, 100 ms of silence gives rc 0 and the
           callback. Messages at 0, 60 and 120 ms thus give one call at about 220 ms. */
        int rc = poll(p, 2, pending ? 100 : -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            break;
        }
        /* Checked ahead of the socket, so a stop takes effect while messages keep coming; a burst
           not yet reported is dropped. */
        if (p[1].revents) break;
        if (rc == 0) {
            pending = 0;
            w->fn(w->ctx);
            continue;
        }
        if (p[0].revents & POLLIN) pending |= drain(w->nl);
    }
    return NULL;
}

netadapters_watch_s* netadapters_watch_start(netadapters_change_fn fn, void* ctx) {
    if (!fn) return NULL;
    struct netadapters_watch_s* w = (struct netadapters_watch_s*)calloc(1, sizeof(*w));
    if (!w) return NULL;
    w->fn = fn;
    w->ctx = ctx;
    w->nl = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    w->wake = eventfd(0, EFD_CLOEXEC);
    struct sockaddr_nl sa;
    memset(&sa, 0, sizeof(sa));
    sa.nl_family = AF_NETLINK;
    sa.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (w->nl < 0 || w->wake < 0 || bind(w->nl, (struct sockaddr*)&sa, sizeof(sa)) != 0 ||
        pthread_create(&w->thread, NULL, watch_loop, w) != 0) {
        if (w->nl >= 0) close(w->nl);
        if (w->wake >= 0) close(w->wake);
        free(w);
        return NULL;
    }
    return w;
}

void netadapters_watch_stop(netadapters_watch_s* w) {
    if (!w) return;
    uint64_t one = 1;
    ssize_t n = write(w->wake, &one, sizeof(one));
    (void)n;
    /* The thread uses w and both descriptors, so it must have ended before they are closed and
       freed. Stop must therefore be called from a thread other than the callback's. */
    pthread_join(w->thread, NULL);
    close(w->nl);
    close(w->wake);
    free(w);
}
