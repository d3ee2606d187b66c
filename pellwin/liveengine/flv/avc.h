// H.264 parameter sets as FLV needs them: what the sequence parameter set
// says (profile, level, chroma and bit depth, picture size, frame rate when
// its timing is given) and the AVC decoder configuration record made of
// one SPS and one PPS.
#pragma once

#include <cstdint>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::liveengine::flv {

struct AvcSps {
    uint8_t profileIdc = 0;
    uint8_t constraintFlags = 0;
    uint8_t levelIdc = 0;
    uint32_t chromaFormatIdc = 1;
    uint32_t bitDepthLuma = 8;
    uint32_t bitDepthChroma = 8;
    uint32_t width = 0;
    uint32_t height = 0;
    double frameRate = 0;  // 0: not given
};

// Pictures larger than this on a side are refused as absurd.
constexpr uint32_t kMaxPictureSide = 16384;

// The SPS NAL unit, its one-byte header included.
Result<AvcSps> ParseAvcSps(const uint8_t* nal, size_t n);
inline Result<AvcSps> ParseAvcSps(const Bytes& nal) { return ParseAvcSps(nal.data(), nal.size()); }

// The AVCDecoderConfigurationRecord (4-byte NAL lengths) of one SPS and one
// PPS, each a whole NAL unit.
Result<Bytes> AvcDecoderConfigurationRecord(const Bytes& sps, const Bytes& pps);

}  // namespace pellwin::liveengine::flv
