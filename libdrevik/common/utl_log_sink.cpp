#include "utl_log_sink.h"

namespace {

utl_log_sink_s g_sink;

}  // namespace

utl_log_sink_s& utl_log_sink() { return g_sink; }
