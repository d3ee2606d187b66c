/*
 * Reads an H.264 SPS bit by bit and packs one SPS and one PPS into the decoder configuration
 * record. The SPS fields have no markers, so each one, wanted or not, must be consumed in order
 * for the next to line up. BitReader remembers a failed read, which lets the parser test for
 * truncation once, after the cropping fields. The record builder parses the SPS first and relies
 * on that for its length and type checks.
 */
#include "liveengine/flv/avc.h"

#include "liveengine/flv/bitreader.h"

namespace pellwin::liveengine::flv {
namespace {

// Tells whether the SPS carries chroma format, bit depth and scaling lists after its id. A wrong
// answer for a profile would shift every later field.
bool hasChromaInfo(uint32_t profile) {
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135:
        return true;
    default:
        return false;
    }
}

void skipScalingList(BitReader& r, int size) {
    int last = 8, next = 8;
    for (int j = 0; j < size && !r.Failed(); ++j) {
        // Once next becomes 0 the list holds no more codes, so reading stops while the loop runs
        // out. For example, a first delta of -8 gives (8 - 8 + 256) % 256 = 0, and one code is the
        // whole list.
        if (next != 0) next = (last + r.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

// The VUI's frame rate, when its timing is given; a VUI cut short only
// loses the rate.
double vuiFrameRate(BitReader& r) {
    if (r.Flag()) {  // aspect_ratio_info_present_flag
        // Ratio code 255 means an explicit width and height follow, 16 bits each.
        if (r.Bits(8) == 255) r.Skip(32);
    }
    if (r.Flag()) r.Skip(1);  // overscan
    if (r.Flag()) {           // video_signal_type_present_flag
        r.Skip(4);
        if (r.Flag()) r.Skip(24);
    }
    if (r.Flag()) {  // chroma_loc_info_present_flag
        r.Ue();
        r.Ue();
    }
    if (!r.Flag()) return 0;  // timing_info_present_flag
    uint32_t tick = r.Bits(32), scale = r.Bits(32);
    if (r.Failed() || tick == 0 || scale == 0) return 0;
    // A tick lasts one field, so a frame takes two: tick 1 and scale 50 give 25 frames per second.
    return static_cast<double>(scale) / (2.0 * tick);
}

}  // namespace

Result<AvcSps> ParseAvcSps(const uint8_t* nal, size_t n) {
    if (n < 4 || (nal[0] & 0x1F) != 7) return Error("h264 sps: not an SPS");
    Bytes rbsp = Unescape(nal + 1, n - 1);
    BitReader r(rbsp);
    AvcSps s;
    s.profileIdc = static_cast<uint8_t>(r.Bits(8));
    s.constraintFlags = static_cast<uint8_t>(r.Bits(8));
    s.levelIdc = static_cast<uint8_t>(r.Bits(8));
    if (r.Ue() > 31) return Error("h264 sps: bad id");
    bool separate = false;
    if (hasChromaInfo(s.profileIdc)) {
        s.chromaFormatIdc = r.Ue();
        if (s.chromaFormatIdc > 3) return Error("h264 sps: bad chroma format");
        // Separately coded planes are cropped like monochrome, in single samples, hence arrayType
        // 0 below.
        if (s.chromaFormatIdc == 3) separate = r.Flag();
        s.bitDepthLuma = r.Ue() + 8;
        s.bitDepthChroma = r.Ue() + 8;
        if (s.bitDepthLuma > 14 || s.bitDepthChroma > 14) return Error("h264 sps: bad bit depth");
        r.Skip(1);       // qpprime_y_zero_transform_bypass_flag
        if (r.Flag()) {  // seq_scaling_matrix_present_flag
            int lists = s.chromaFormatIdc == 3 ? 12 : 8;
            // The first six lists are 4x4 (16 entries), the rest 8x8 (64).
            for (int i = 0; i < lists && !r.Failed(); ++i)
                if (r.Flag()) skipScalingList(r, i < 6 ? 16 : 64);
        }
    }
    if (r.Ue() > 12) return Error("h264 sps: bad log2_max_frame_num");
    uint32_t pocType = r.Ue();
    if (pocType == 0) {
        if (r.Ue() > 12) return Error("h264 sps: bad log2_max_pic_order_cnt_lsb");
    } else if (pocType == 1) {
        r.Skip(1);
        r.Se();
        r.Se();
        uint32_t cycle = r.Ue();
        if (cycle > 255) return Error("h264 sps: bad pic order cycle");
        for (uint32_t i = 0; i < cycle && !r.Failed(); ++i) r.Se();
    } else if (pocType != 2) {
        return Error("h264 sps: bad pic_order_cnt_type");
    }
    r.Ue();     // max_num_ref_frames
    r.Skip(1);  // gaps_in_frame_num_value_allowed_flag
    uint32_t widthMbs = r.Ue() + 1;
    // Counts rows of 16 lines when frameMbsOnly is set, else rows of 32, because a unit then
    // covers a pair of field macroblocks.
    uint32_t heightUnits = r.Ue() + 1;
    bool frameMbsOnly = r.Flag();
    if (!frameMbsOnly) r.Skip(1);
    r.Skip(1);  // direct_8x8_inference_flag
    uint32_t crop[4] = {0, 0, 0, 0};
    if (r.Flag())
        for (auto& c : crop) c = r.Ue();
    // Checked before the sizes are used and before the VUI, so a cut VUI still leaves a valid
    // picture size.
    if (r.Failed()) return Error("h264 sps: truncated");
    // The limit is 16384 / 16 = 1024 units; height is tested again below because field coding
    // doubles it.
    if (widthMbs == 0 || heightUnits == 0 || widthMbs > kMaxPictureSide / 16 || heightUnits > kMaxPictureSide / 16)
        return Error("h264 sps: absurd picture size");
    const uint32_t arrayType = separate ? 0 : s.chromaFormatIdc;
    const uint32_t cropX = arrayType == 0 ? 1 : (arrayType == 3 ? 1 : 2);
    const uint32_t cropY = (arrayType == 0 ? 1 : (arrayType == 1 ? 2 : 1)) * (frameMbsOnly ? 1 : 2);
    const uint64_t w = uint64_t{widthMbs} * 16, h = uint64_t{heightUnits} * 16 * (frameMbsOnly ? 1 : 2);
    // Crop values count chroma units. For 1080p in 4:2:0, 68 rows give 1088 lines, and a bottom
    // crop of 4 times cropY 2 removes 8, leaving 1080. The 64-bit sums cannot wrap.
    const uint64_t cw = (uint64_t{crop[0]} + crop[1]) * cropX, ch = (uint64_t{crop[2]} + crop[3]) * cropY;
    // Refusing a crop as large as the picture keeps the subtractions below from wrapping and the
    // size above zero.
    if (cw >= w || ch >= h || h > kMaxPictureSide) return Error("h264 sps: absurd cropping");
    s.width = static_cast<uint32_t>(w - cw);
    s.height = static_cast<uint32_t>(h - ch);
    if (r.Flag()) s.frameRate = vuiFrameRate(r);
    return s;
}

Result<Bytes> AvcDecoderConfigurationRecord(const Bytes& sps, const Bytes& pps) {
    auto parsed = ParseAvcSps(sps);
    if (!parsed) return parsed.error();
    if (pps.empty() || (pps[0] & 0x1F) != 8) return Error("h264 pps: not a PPS");
    // Both lengths are written as 16-bit numbers.
    if (sps.size() > 0xFFFF || pps.size() > 0xFFFF) return Error("h264: parameter set too long");
    const AvcSps& s = parsed.value();
    // Version 1, then the profile, constraint and level bytes copied from the SPS, which the parse
    // has shown to be at least 4 bytes long. 0xFF holds the length size minus one (3) in its low
    // two bits, and 0xE1 holds an SPS count of 1 in its low five; the other bits are reserved
    // ones.
    Bytes out{1, sps[1], sps[2], sps[3], 0xFF, 0xE1};
    auto put16 = [&](size_t v) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    };
    put16(sps.size());
    Append(out, sps);
    out.push_back(1);
    put16(pps.size());
    Append(out, pps);
    // The profiles that carry chroma and bit depth say them again here.
    if (s.profileIdc == 100 || s.profileIdc == 110 || s.profileIdc == 122 || s.profileIdc == 144) {
        // For 8-bit 4:2:0 these four bytes are FD F8 F8 00; the last says no SPS extensions
        // follow.
        out.push_back(static_cast<uint8_t>(0xFC | (s.chromaFormatIdc & 3)));
        out.push_back(static_cast<uint8_t>(0xF8 | ((s.bitDepthLuma - 8) & 7)));
        out.push_back(static_cast<uint8_t>(0xF8 | ((s.bitDepthChroma - 8) & 7)));
        out.push_back(0);
    }
    return out;
}

}  // namespace pellwin::liveengine::flv
