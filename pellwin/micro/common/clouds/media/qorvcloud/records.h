// The records of a .qorv cloud recording: header, thumbnails, frame and
// index heads, frames and the closing record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/common/bytes.h"

namespace pellwin::packets {
class AVPacket;
}

namespace pellwin::qorvcloud {

struct ImageInfo {
    uint32_t ImageLength = 0;
    uint8_t ImageFace = 0;
    std::vector<uint16_t> ImageFaceAxis;
    Bytes ImageBody;
};

struct Header {
    uint8_t Var = 0;  // version
    int64_t StartTimems = 0;
    uint8_t VideoFormat = 0;
    uint8_t AudioFormat = 0;
    uint8_t AudioRate = 0;  // 4-bit code: 1 8000, 2 11025, 3 22050, 4 32000, 5 44100, 6 16000 Hz
    uint8_t AudioBit = 0;   // 6 bits
    uint8_t AudioTrack = 0;
    uint8_t ImageCount = 0;  // 4 bits
    uint8_t Fps = 0;         // 6 bits
    uint8_t Image = 0;       // 3 bits: 1 = a thumbnail is present
    uint8_t EncType = 0;     // 3 bits: 0 none, 1..3 AES-CBC, 4..6 AES-CFB
    uint32_t ImageLength = 0;
    uint8_t ImageFace = 0;  // 1 bit
    std::vector<uint16_t> ImageFaceAxis;
    std::vector<ImageInfo> Images;
    int64_t Offset = 0;  // where the frame records begin, as far as the header told
};

struct AVHeader {
    uint8_t AV = 0;       // 1 video, 0 audio
    uint8_t IFrame = 0;   // 1 key frame
    uint8_t T = 0;        // 1 frame record, 0 index record
    uint8_t HeadLen = 0;  // 5 bits, 9 without axes
    uint8_t AxisFlag = 0;
    uint8_t Channel = 0;  // 4 bits
    uint8_t AudioSmile = 0;
    uint8_t AudioCry = 0;
    uint8_t VideoAnimals = 0;
    uint8_t VideoCar = 0;
    uint8_t VideoBody = 0;
    uint8_t VideoFace = 0;
    uint32_t Timems = 0;  // from the recording start
    uint32_t PayloadLen = 0;
    uint32_t Offset = 0;  // index records: the file offset of their frame record
    std::vector<uint16_t> Axis;
};

// A frame: its head and payload. A frame appended from a live packet keeps
// that packet (shared, never written to) instead of a copy of its bytes.
struct AVPacket : AVHeader {
    Bytes Payload;
    std::shared_ptr<const packets::AVPacket> Shared;

    const Bytes& payload() const;
};

struct FileEnd {
    uint8_t fixLength = 0;
    uint32_t AVIndexLen = 0;
    uint32_t AVFillLen = 0;
    uint32_t AVTimeLen = 0;  // total duration, ms
    Bytes EndByte;
    bool IsComplete = false;
};

}  // namespace pellwin::qorvcloud
