#pragma once
// The library's one log sink. The utility log hands it its lines, the streams
// service hands it its own (a different level scale), and the client layer
// passes the service's lines on to the application through the line slot.
// Process-wide like the C interface around it: installed at init, read by
// every logging thread.
#include <atomic>
#include <cstdint>

#include "utl_log.h"

typedef void (*utl_service_log_callback)(uint32_t level, const char* line);

struct utl_log_sink_s {
    // The application's callback: utility lines, and service lines once
    // translated. Null: utility lines go to the debugger output.
    std::atomic<utl_log_callback> line{nullptr};
    // Receives the streams service's lines as built. Null: the service formats
    // nothing.
    std::atomic<utl_service_log_callback> service{nullptr};
};

utl_log_sink_s& utl_log_sink();
