#pragma once
// Export marker of libmeltra. The library is built with default visibility,
// so this only documents what belongs to the library's interface.
#define MELTRA_EXPORT __attribute__((visibility("default")))

// Category under which libmeltra writes into the client's log.
#define MELTRA_LOG_CATEGORY "meltr"
