/* Change watcher: netlink link, IPv4 address and IPv4 route groups; one
 * callback per burst (messages closer than 100 ms apart). A burst that goes
 * on is cut after a second, so that a steady stream of changes cannot hold
 * the callback back for good. */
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
#include <time.h>
#include <unistd.h>

#include "ostrel/netadapters.h"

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

#define QUIET_MS 100
#define LONGEST_BURST_MS 1000

static int64_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static void* watch_loop(void* arg) {
    struct netadapters_watch_s* w = (struct netadapters_watch_s*)arg;
    int pending = 0;
    int64_t burstStart = 0;
    for (;;) {
        int timeout = -1;
        if (pending) {
            int64_t left = burstStart + LONGEST_BURST_MS - now_ms();
            timeout = left < QUIET_MS ? (left > 0 ? (int)left : 0) : QUIET_MS;
        }
        struct pollfd p[2] = {{w->nl, POLLIN, 0}, {w->wake, POLLIN, 0}};
        int rc = poll(p, 2, timeout);
        if (rc < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (p[1].revents) break;
        if (rc > 0 && (p[0].revents & (POLLIN | POLLERR)) && drain(w->nl) && !pending) {
            pending = 1;
            burstStart = now_ms();
        }
        if (pending && (rc == 0 || now_ms() - burstStart >= LONGEST_BURST_MS)) {
            pending = 0;
            w->fn(w->ctx);
        }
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
    pthread_join(w->thread, NULL);
    close(w->nl);
    close(w->wake);
    free(w);
}
