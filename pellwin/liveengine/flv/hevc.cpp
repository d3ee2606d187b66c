/*
 * Parses the H.265 VPS and SPS far enough to build the decoder configuration record from one VPS,
 * SPS and PPS. Both parsers strip the two-byte NAL header and the escapes, then share
 * profileTierLevel, which needs a sub-layer count already checked to be at most 6. Fields are
 * consumed strictly in stream order, and truncation is tested after the reads. The record takes
 * its profile, chroma and depth values from the SPS and then embeds the three units unchanged.
 */
#include "liveengine/flv/hevc.h"

#include <algorithm>

#include "liveengine/flv/avc.h"
#include "liveengine/flv/bitreader.h"

namespace pellwin::liveengine::flv {
namespace {

constexpr int kVps = 32, kSps = 33, kPps = 34;

// The type sits in bits 1 to 6 of the first byte: 0x42 gives 33, an SPS. Callers check the length
// first.
int nalType(const uint8_t* nal) { return (nal[0] >> 1) & 0x3F; }

// Reads the general profile and level and steps over those of the sub-layers, so that the reader
// ends on the field after them.
HevcProfileTierLevel profileTierLevel(BitReader& r, uint32_t maxSubLayersMinus1) {
    HevcProfileTierLevel p;
    p.profileSpace = static_cast<uint8_t>(r.Bits(2));
    p.tier = r.Flag();
    p.profileIdc = static_cast<uint8_t>(r.Bits(5));
    p.compatibilityFlags = r.Bits(32);
    p.constraintFlags = uint64_t{r.Bits(16)} << 32 | r.Bits(32);
    p.levelIdc = static_cast<uint8_t>(r.Bits(8));
    // Eight slots suffice because callers refuse a count above 6.
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = r.Flag();
        levelPresent[i] = r.Flag();
    }
    if (maxSubLayersMinus1 > 0)
        for (uint32_t i = maxSubLayersMinus1; i < 8; ++i) r.Skip(2);
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        // A sub-layer profile is as long as the general one above, 2 + 1 + 5 + 32 + 16 + 32 = 88
        // bits, and its level takes 8.
        if (profilePresent[i]) r.Skip(88);
        if (levelPresent[i]) r.Skip(8);
    }
    return p;
}

}  // namespace

Result<HevcVps> ParseHevcVps(const uint8_t* nal, size_t n) {
    if (n < 3 || nalType(nal) != kVps) return Error("h265 vps: not a VPS");
    Bytes rbsp = Unescape(nal + 2, n - 2);
    BitReader r(rbsp);
    HevcVps v;
    r.Skip(4 + 1 + 1 + 6);  // id, base layer flags, max layers
    v.maxSubLayersMinus1 = r.Bits(3);
    v.temporalIdNesting = r.Flag();
    // Sixteen reserved bits stand between the nesting flag and the profile.
    r.Skip(16);
    // Must come before profileTierLevel, which uses the count as an array bound.
    if (v.maxSubLayersMinus1 > 6) return Error("h265 vps: bad sub-layer count");
    v.ptl = profileTierLevel(r, v.maxSubLayersMinus1);
    if (r.Failed()) return Error("h265 vps: truncated");
    return v;
}

Result<HevcSps> ParseHevcSps(const uint8_t* nal, size_t n) {
    if (n < 3 || nalType(nal) != kSps) return Error("h265 sps: not an SPS");
    Bytes rbsp = Unescape(nal + 2, n - 2);
    BitReader r(rbsp);
    HevcSps s;
    r.Skip(4);  // sps_video_parameter_set_id
    s.maxSubLayersMinus1 = r.Bits(3);
    s.temporalIdNesting = r.Flag();
    if (s.maxSubLayersMinus1 > 6) return Error("h265 sps: bad sub-layer count");
    s.ptl = profileTierLevel(r, s.maxSubLayersMinus1);
    if (r.Ue() > 15) return Error("h265 sps: bad id");
    s.chromaFormatIdc = r.Ue();
    if (s.chromaFormatIdc > 3) return Error("h265 sps: bad chroma format");
    // The flag is in the stream only for 4:4:4; the short circuit keeps other formats from
    // consuming a bit that belongs to the width.
    bool separate = s.chromaFormatIdc == 3 && r.Flag();
    uint32_t w = r.Ue(), h = r.Ue();
    uint32_t window[4] = {0, 0, 0, 0};
    if (r.Flag())
        for (auto& c : window) c = r.Ue();
    s.bitDepthLuma = r.Ue() + 8;
    s.bitDepthChroma = r.Ue() + 8;
    // Nothing after the bit depths is needed, so parsing ends here and no frame rate is read.
    if (r.Failed()) return Error("h265 sps: truncated");
    // 15 is the most the record can hold, since it stores the depth minus 8 in three bits.
    if (s.bitDepthLuma > 15 || s.bitDepthChroma > 15) return Error("h265 sps: bad bit depth");
    if (w == 0 || h == 0 || w > kMaxPictureSide || h > kMaxPictureSide) return Error("h265 sps: absurd picture size");
    const uint32_t arrayType = separate ? 0 : s.chromaFormatIdc;
    const uint64_t subW = (arrayType == 1 || arrayType == 2) ? 2 : 1;
    const uint64_t subH = arrayType == 1 ? 2 : 1;
    // Window offsets count chroma units: in 4:2:0 a bottom offset of 4 removes 8 lines, in 4:2:2
    // it removes 4. Unlike in H.264, the coded size is already in pixels.
    const uint64_t cw = (uint64_t{window[0]} + window[1]) * subW, ch = (uint64_t{window[2]} + window[3]) * subH;
    // Keeps the subtractions below from wrapping and the picture from being empty.
    if (cw >= w || ch >= h) return Error("h265 sps: absurd conformance window");
    s.width = static_cast<uint32_t>(w - cw);
    s.height = static_cast<uint32_t>(h - ch);
    return s;
}

Result<Bytes> HevcDecoderConfigurationRecord(const Bytes& vps, const Bytes& sps, const Bytes& pps) {
    auto v = ParseHevcVps(vps.data(), vps.size());
    if (!v) return v.error();
    auto parsed = ParseHevcSps(sps);
    if (!parsed) return parsed.error();
    // The PPS is not parsed, so its length is checked here before nalType reads its first byte.
    if (pps.size() < 3 || nalType(pps.data()) != kPps) return Error("h265 pps: not a PPS");
    if (vps.size() > 0xFFFF || sps.size() > 0xFFFF || pps.size() > 0xFFFF) return Error("h265: parameter set too long");
    const HevcSps& s = parsed.value();
    const HevcProfileTierLevel& p = s.ptl;
    // The larger of the two counts is used, plus one; with both at most 6 the result is at most 7
    // and fits its three bits.
    const uint32_t layers = std::max(v.value().maxSubLayersMinus1, s.maxSubLayersMinus1) + 1;
    Bytes out;
    out.push_back(1);
    out.push_back(static_cast<uint8_t>(p.profileSpace << 6 | (p.tier ? 0x20 : 0) | (p.profileIdc & 0x1F)));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(p.compatibilityFlags >> shift));
    for (int shift = 40; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(p.constraintFlags >> shift));
    out.push_back(p.levelIdc);
    out.insert(out.end(), {0xF0, 0x00});  // min_spatial_segmentation_idc: unknown
    out.push_back(0xFC);                  // parallelismType: unknown
    out.push_back(static_cast<uint8_t>(0xFC | (s.chromaFormatIdc & 3)));
    out.push_back(static_cast<uint8_t>(0xF8 | ((s.bitDepthLuma - 8) & 7)));
    out.push_back(static_cast<uint8_t>(0xF8 | ((s.bitDepthChroma - 8) & 7)));
    out.insert(out.end(), {0, 0});  // avgFrameRate: unknown
    // One layer with nesting gives 1 << 3 | 4 | 3 = 0x0F; the low 3 means 4-byte NAL lengths.
    out.push_back(static_cast<uint8_t>((layers & 7) << 3 | (s.temporalIdNesting ? 4 : 0) | 3));
    // Three arrays follow, one per parameter set type.
    out.push_back(3);
    for (const Bytes* set : {&vps, &sps, &pps}) {
        // The top bit marks the array as complete, so the VPS, SPS and PPS arrays start with A0,
        // A1 and A2. Each then holds a 16-bit count of 1 and a 16-bit length, which is why longer
        // sets were refused above.
        out.push_back(static_cast<uint8_t>(0x80 | nalType(set->data())));
        out.insert(out.end(), {0, 1});
        out.push_back(static_cast<uint8_t>(set->size() >> 8));
        out.push_back(static_cast<uint8_t>(set->size()));
        Append(out, *set);
    }
    return out;
}

}  // namespace pellwin::liveengine::flv
