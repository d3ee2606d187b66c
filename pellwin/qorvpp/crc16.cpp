#include "qorvpp/crc16.h"

#include <boost/crc.hpp>

namespace pellwin::qorvpp {

uint16_t Crc16Xmodem(const uint8_t* data, size_t size) {
    boost::crc_optimal<16, 0x1021, 0, 0, false, false> crc;
    crc.process_bytes(data, size);
    return crc.checksum();
}

}  // namespace pellwin::qorvpp
