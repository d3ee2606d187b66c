#include "qorvpprof/reportservice.h"

namespace pellwin::qorvpprof {

std::unique_ptr<Periodic> ReportService(int64_t interval, ReportCB cb, ClockPtr clock) {
    if (!cb || interval < 10) return nullptr;
    if (!clock) clock = NewSystemClock();
    return std::make_unique<Periodic>(clock, std::chrono::seconds(interval),
                                      [cb = std::move(cb), clock] { cb(ShowSysInfo(*clock)); });
}

}  // namespace pellwin::qorvpprof
