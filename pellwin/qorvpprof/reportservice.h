// The periodic service report: every `interval` seconds the process figures
// go to a callback, the next report armed after the callback returned.
#pragma once

#include <functional>
#include <memory>

#include "qorvpprof/clock.h"
#include "qorvpprof/periodic.h"
#include "qorvpprof/serviceinfo.h"

namespace pellwin::qorvpprof {

using ReportCB = std::function<void(const ServiceInfo&)>;

// Null (nothing runs) below 10 s or without a callback; the task ends with
// the returned object.
std::unique_ptr<Periodic> ReportService(int64_t interval, ReportCB cb, ClockPtr clock = NewSystemClock());

}  // namespace pellwin::qorvpprof
