// The NAT detection pass: from one UDP socket, two NatTest1 to the
// session's NAT server, two NatTest2 to the second server it names; the
// outside addresses seen decide the NAT type, and the record goes to the
// server with ReportNat, whose answer sets the record's upnp.
#pragma once

#include <string>

#include "uauser/config.h"
#include "uauser/conncache/conncache.h"
#include "uauser/conncache/natrecord.h"

namespace pellwin::uauser {

// The process's record; the three texts are unused.
void NatDetect(const ConnCachePtr& cache, const ConfigPtr& conf, const std::string& a, const std::string& b,
               const std::string& c);
// The same into a record of the caller's.
void NatDetectInto(NatRecord& rec, const ConnCachePtr& cache, const ConfigPtr& conf);

}  // namespace pellwin::uauser
