#pragma once
// KCP reliability layer of the streams service, under the prefix gkcp_. A
// thin face over the shared core with the library's values (windows 128,
// graded back-off, fast resend limited to 5 transmissions, dead link after 20
// with state -1) and memory from the process-wide allocation hooks. No lock:
// the owner serialises all calls on one control block.
#include <cstddef>
#include <cstdint>

#include "ostrel/kcp/control.h"

typedef ostrel::kcp::Control gkcp_cb;
typedef ostrel::kcp::Segment gkcp_seg;

typedef int (*gkcp_output_fn)(const char* buf, int len, gkcp_cb* kcp, void* user);
typedef void* (*gkcp_malloc_fn)(size_t size);
typedef void (*gkcp_free_fn)(void* p);
typedef void (*gkcp_recvdata_fn)(void* context, const char* data, uint32_t len);

// Control block, or null when an allocation fails. Takes the allocation hooks
// in force now and keeps them for its whole life.
gkcp_cb* gkcp_create(uint32_t conv, void* user);
void gkcp_release(gkcp_cb* kcp);
// Process-wide allocation hooks; with either null, the runtime heap.
void gkcp_allocator(gkcp_malloc_fn alloc, gkcp_free_fn release);
void gkcp_setoutput(gkcp_cb* kcp, gkcp_output_fn output);

// A value <= 0 leaves the field; the receive window is at least 128. 0.
int gkcp_wndsize(gkcp_cb* kcp, int sndwnd, int rcvwnd);
// A negative argument leaves the field; nodelay non-zero sets rx_minrto 30,
// zero 100; interval clamped to 10..5000 ms. 0.
int gkcp_nodelay(gkcp_cb* kcp, int nodelay, int interval, int resend, int nc);
int gkcp_interval(gkcp_cb* kcp, int interval);
// mss = mtu - 24: 0, -1 (mtu below 50), -2 (no memory).
int gkcp_setmtu(gkcp_cb* kcp, int mtu);

// 0, -1 (no data, under 24 bytes, foreign conv), -2 (a len past the rest),
// -3 (cmd other than 81..84).
int gkcp_input(gkcp_cb* kcp, const char* data, long size);
void gkcp_update(gkcp_cb* kcp, uint32_t current);
uint32_t gkcp_check(const gkcp_cb* kcp, uint32_t current);
void gkcp_flush(gkcp_cb* kcp);

// 0, -1 (negative length), -2 (128 fragments or more, or no memory).
int gkcp_send(gkcp_cb* kcp, const char* buffer, int len);
// Bytes, -1 (nothing), -2 (incomplete), -3 (buffer too small); negative len peeks.
int gkcp_recv(gkcp_cb* kcp, char* buffer, int len);
int gkcp_peeksize(const gkcp_cb* kcp);
int gkcp_waitsnd(const gkcp_cb* kcp);
uint32_t gkcp_getconv(const void* datagram);
void gkcp_parse_data(gkcp_cb* kcp, gkcp_seg* newseg);
// Formats into 1,024 bytes and hands the line to kcp->writelog when mask is in kcp->logmask.
void gkcp_log(gkcp_cb* kcp, int mask, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void gkcp_qprint(const char* name, const void* queue);

// Gathers total bytes from count buffers (entries without a pointer or with
// length 0 give nothing) into segments that carry app_ts; a KCP message ends
// at every multiple of block bytes and at the end. 0, -1 (negative total),
// -2 (no memory; nothing is queued).
int gkcp_send_ext(gkcp_cb* kcp, const char* const* bufs, const uint32_t* lens, int count, int total,
                  uint64_t app_ts, int block);
// Hands the fragments of the next message to callback: bytes handed over, -1
// (receive queue empty), -2 (first message incomplete).
int gkcp_get_recvdata(gkcp_cb* kcp, void* context, gkcp_recvdata_fn callback);
// 1 when a sent, unacknowledged segment carries an app_ts below threshold.
int gkcp_is_old_segment(const gkcp_cb* kcp, uint64_t threshold);
// (nsnd_buf + nsnd_que) x mtu: the bytes waiting, counted in whole datagrams.
uint32_t gkcp_waitsnd_datalen(const gkcp_cb* kcp);
