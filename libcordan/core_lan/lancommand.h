#pragma once
// The pattern every command of a LAN camera device follows, one core for the
// Drevik and the Tolvan devices: the LAN front end is started, a connection
// is there to ask on (a handle and status 1), the JSON request text is built
// into a zeroed buffer (its length counts the terminating zero), one library
// request goes out, and the library's success code is the only success. Each
// device brings its log tag, its texts and the call of its own library.
#include <QString>

#include <cstdint>
#include <functional>

#include "core_base/devicevaluetypes.h"

class DeviceAbstract;
class WyvLanNetSdkImpl;
struct WyvOSDPara;

namespace lancommand {

// Request texts and replies of every command fit this buffer.
constexpr int kMessageSize = 4096;

// Step 1: false, with the warning "sdk not inited", while the LAN front end
// is not started.
bool frontEndReady(const WyvLanNetSdkImpl& sdk, const char* tag);

// Steps 1 and 2: 13, or 3 when the device holds no handle or its status is
// not 1 (warning: `prefix`, then "handle=%p, status=%d"); 0 with the handle.
WyvRetError openConnection(const WyvLanNetSdkImpl& sdk, DeviceAbstract& device, const char* tag,
                           const QString& prefix, void*& handle);

// Step 3: zeroes the kMessageSize bytes of `text` and lets `build` write the
// request text there. A length below 1 logs `buildText` followed by the
// length (the text itself may hold secrets) and gives false with `length` 0.
bool buildPayload(const char* tag, const char* buildText, const std::function<int(char*, int)>& build, char* text,
                  uint32_t& length);

// Step 4: 0 when the library did it; otherwise the line `failLine` makes
// (naming the library's code) is logged and the result is 11.
WyvRetError finish(const char* tag, bool done, const std::function<QString()>& failLine);

// One member of a device's set family: the interface slot, the builder of
// its request text, the library request that sends it and the texts of its
// two failures. `build` gets the device's OSD form flag, which only the
// on-screen text builder reads.
template <class Record, class Request>
struct SetRow {
    int slot;
    int (*build)(const Record& record, bool utf8Osd, char* out, int capacity);
    Request request;
    const char* buildText;
    const char* failText;
};

// A builder that has no OSD form to choose, in the row's shape.
template <class Record, int (*Build)(const Record&, char*, int)>
int buildWithout(const Record& record, bool, char* out, int capacity) {
    return Build(record, out, capacity);
}

// The on-screen text in the form the firmware reads.
int buildOsd(const WyvOSDPara& record, bool utf8, char* out, int capacity);

}  // namespace lancommand
