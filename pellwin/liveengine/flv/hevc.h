// H.265 parameter sets as FLV needs them: the general profile_tier_level
// of the VPS and SPS, the SPS's chroma, bit depth and picture size, and the
// HEVC decoder configuration record made of one VPS, SPS and PPS.
#pragma once

#include <cstdint>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::liveengine::flv {

struct HevcProfileTierLevel {
    uint8_t profileSpace = 0;
    bool tier = false;
    uint8_t profileIdc = 0;
    uint32_t compatibilityFlags = 0;
    uint64_t constraintFlags = 0;  // 48 bits
    uint8_t levelIdc = 0;
};

struct HevcVps {
    uint32_t maxSubLayersMinus1 = 0;
    bool temporalIdNesting = false;
    HevcProfileTierLevel ptl;
};

struct HevcSps {
    uint32_t maxSubLayersMinus1 = 0;
    bool temporalIdNesting = false;
    HevcProfileTierLevel ptl;
    uint32_t chromaFormatIdc = 1;
    uint32_t bitDepthLuma = 8;
    uint32_t bitDepthChroma = 8;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Each takes the whole NAL unit, its two-byte header included.
Result<HevcVps> ParseHevcVps(const uint8_t* nal, size_t n);
Result<HevcSps> ParseHevcSps(const uint8_t* nal, size_t n);
inline Result<HevcSps> ParseHevcSps(const Bytes& nal) { return ParseHevcSps(nal.data(), nal.size()); }

// The HEVCDecoderConfigurationRecord (4-byte NAL lengths) with one array
// each of VPS, SPS and PPS.
Result<Bytes> HevcDecoderConfigurationRecord(const Bytes& vps, const Bytes& sps, const Bytes& pps);

}  // namespace pellwin::liveengine::flv
