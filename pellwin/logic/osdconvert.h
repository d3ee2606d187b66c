// The display record between the API and the camera, both ways: the same
// fifteen fields and position records under the same names.
#pragma once

#include <memory>

#include "ConnOsdGet.pb.h"
#include "ConnOsdSet.pb.h"
#include "OsdGet.pb.h"
#include "OsdSet.pb.h"

namespace pellwin::logic {

// None for none.
std::unique_ptr<ConnOsdGet::OsdInfo> converOSDConn(const OsdGet::OsdInfo* cam);
std::unique_ptr<OsdSet::OsdInfo> converOSD(const ConnOsdSet::OsdInfo* api);

}  // namespace pellwin::logic
