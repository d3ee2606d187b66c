#pragma once
// Lowering a source thread's preview counter (AbstractVideoThread::previewRef)
// from several widgets at once: a read followed by a decrement lets two of
// them see 1 and both lower it, so the counter reaches -1 and the thread set
// is never released, or released twice. One compare-and-swap loop instead.
#include <atomic>

// Lowers `ref` by one unless it is zero or below; true when it did.
inline bool lowerPreviewRefIfAboveZero(std::atomic<int>& ref) {
    int seen = ref.load();
    while (seen > 0) {
        if (ref.compare_exchange_weak(seen, seen - 1)) return true;
    }
    return false;
}
