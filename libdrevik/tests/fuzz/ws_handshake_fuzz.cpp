// Both handshake checks over any text: the response stays inside its buffer
// and is terminated, and the header length never passes the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "streams_service/ws/ws_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    // An exact copy without terminator, so a search past the length is caught.
    std::vector<char> text(data, data + size);
    const int len = static_cast<int>(size);

    std::vector<char> resp(WPPARSER_HANDSHAKE_BUF_LEN);
    int resplen = -1;
    int headlen = -1;
    const int rc = wpparser_checkhandshake_request(text.data(), len, resp.data(), &resplen, &headlen);
    if (rc == 0) {
        if (resplen <= 0 || resplen >= WPPARSER_HANDSHAKE_BUF_LEN || resp[resplen] != '\0') std::abort();
        if (headlen < 4 || headlen > len) std::abort();
        if (wpparser_client_checkhandshake_response(resp.data(), resplen, &headlen) != 0) std::abort();
    } else if (rc < -7 || rc > -1) {
        std::abort();
    }

    headlen = -1;
    const int crc = wpparser_client_checkhandshake_response(text.data(), len, &headlen);
    if (crc == 0 && (headlen < 4 || headlen > len)) std::abort();
    if (crc < -3 || crc > 0) std::abort();
    return 0;
}
