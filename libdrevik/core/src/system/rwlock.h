#pragma once
// The library's own read-write lock: counts under one mutex, one condition
// for readers and writers alike. No writer preference (a waiting writer does
// not hold back readers that come after it) and no upgrade. Every function
// ignores a null lock.
#include <pthread.h>

#include <cstdint>

struct rwlock {
    uint32_t readers;  // holders for reading
    uint32_t writers;  // holders for writing
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};

void rwlock_create(rwlock* l);
void rwlock_destroy(rwlock* l);
void rwlock_rdlock(rwlock* l);
void rwlock_rdunlock(rwlock* l);
void rwlock_wrlock(rwlock* l);
void rwlock_wrunlock(rwlock* l);
