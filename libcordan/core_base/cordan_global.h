#pragma once
// Export marker of libcordan. The library is built with default visibility,
// so this only documents what belongs to the library's interface.
#define CORDAN_EXPORT __attribute__((visibility("default")))

// Category under which libcordan writes into the client's log.
#define CORDAN_LOG_CATEGORY "cordan"
