/*
 * Builds the lock from two counters under one mutex: a locker sleeps on the condition until the
 * counters let it in, and an unlocker lowers its counter and wakes the sleepers.
 */
#include "system/rwlock.h"

#include "utl_thread.h"

void rwlock_create(rwlock* l) {
    if (!l) return;
    l->readers = 0;
    l->writers = 0;
    utl_mutex_init(&l->mutex);
    utl_cond_init(&l->cond);
}

void rwlock_destroy(rwlock* l) {
    if (!l) return;
    utl_cond_destroy(&l->cond);
    utl_mutex_destroy(&l->mutex);
}

void rwlock_rdlock(rwlock* l) {
    if (!l) return;
    utl_mutex_lock(&l->mutex);
    while (l->writers != 0) utl_cond_wait(&l->cond, &l->mutex);
    ++l->readers;
    utl_mutex_unlock(&l->mutex);
}

void rwlock_rdunlock(rwlock* l) {
    if (!l) return;
    utl_mutex_lock(&l->mutex);
    if (l->readers > 0) --l->readers;
    // Readers wait on the writer count alone, so only a writer can gain here, and not before the
    // last reader leaves.
    if (l->readers == 0) utl_cond_broadcast(&l->cond);
    utl_mutex_unlock(&l->mutex);
}

void rwlock_wrlock(rwlock* l) {
    if (!l) return;
    utl_mutex_lock(&l->mutex);
    while (l->readers != 0 || l->writers != 0) utl_cond_wait(&l->cond, &l->mutex);
    ++l->writers;
    utl_mutex_unlock(&l->mutex);
}

void rwlock_wrunlock(rwlock* l) {
    if (!l) return;
    utl_mutex_lock(&l->mutex);
    if (l->writers > 0) --l->writers;
    // Readers and writers may both be asleep; each rechecks its own loop condition.
    utl_cond_broadcast(&l->cond);
    utl_mutex_unlock(&l->mutex);
}
