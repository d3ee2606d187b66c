// The playback's read path over random containers: header, thumbnails,
// frames and their grouping per channel, with and without a key. No
// session holds the did, so nothing is sent; nothing may crash. The seeds
// and their layout (first byte: keyed) are those of the container reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "controller/apicontroller.h"
#include "controller/cloudplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin;
    if (size < 1) return 0;
    PlayCloudFile::Req req;
    req.set_session_id("fuzz");
    req.set_did("fuzz-cam");
    req.set_file_id(1);
    req.set_paly_format(1);
    if (data[0] & 1) req.set_dec_key(std::string(32, 'k'));
    req.set_payload(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    controller::playCloudFile(controller::QerpcRequestContext(nullptr), req);
    return 0;
}
