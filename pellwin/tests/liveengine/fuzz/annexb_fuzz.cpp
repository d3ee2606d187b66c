// The Annex B splitter with the SPS and VPS readers and the configuration
// record builders on what it finds; then the same bytes through an
// in-process session, as a camera would hand them over.
#include <cstdint>
#include <memory>

#include "liveengine/flv/avc.h"
#include "liveengine/flv/hevc.h"
#include "liveengine/publish/annexb.h"
#include "liveengine/publish/insession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin;
    using namespace pellwin::liveengine;
    if (size < 1) return 0;
    // The lowest bit of the first input byte picks the codec, so one corpus reaches both the H.264
    // and the H.265 paths. That byte is then dropped and is not part of the stream.
    const bool hevc = data[0] & 1;
    ++data, --size;
    // A set that the input lacks stays empty and one that occurs twice keeps its last value, so
    // the record builders also meet empty and mismatched sets.
    Bytes vps, sps, pps;
    auto split = publish::SplitAnnexB(data, size);
    if (split) {
        for (const auto& n : split.value()) {
            Bytes unit(n.data, n.data + n.size);
            // Reading data[0] relies on the splitter leaving out zero-length units.
            const int type = hevc ? (n.data[0] >> 1) & 0x3F : n.data[0] & 0x1F;
            if (hevc && type == 32) {
                (void)flv::ParseHevcVps(n.data, n.size);
                vps = unit;
            } else if (hevc && type == 33) {
                (void)flv::ParseHevcSps(n.data, n.size);
                sps = unit;
            } else if (!hevc && type == 7) {
                (void)flv::ParseAvcSps(n.data, n.size);
                sps = unit;
            } else if (type == (hevc ? 34 : 8)) {
                pps = unit;
            }
        }
        if (hevc) (void)flv::HevcDecoderConfigurationRecord(vps, sps, pps);
        else (void)flv::AvcDecoderConfigurationRecord(sps, pps);
    }
    (void)publish::SplitLengthPrefixed(data, size);

    // The hub is built once and shared by all runs; the session is new each time.
    static auto hub = std::make_shared<hub::Hub>(hub::NewLog(logs::DefaultLog(), logs::Level::Error), hub::Hooks{});
    auto s = std::make_shared<publish::InSession>("fuzz", 1, hub, publish::SilentAudio{true, 100});
    if (!s->Start()) return 0;
    s->SetVideoInput(publish::VideoInput::AnnexB);
    auto payload = hub::SharedBytes::Own(Bytes(data, data + size));
    s->FeedAvPacket(hevc ? publish::kPayloadH265 : publish::kPayloadH264, 0, 0, payload);
    // The same buffer again at a later timestamp, so the session also meets sets it has already
    // seen. The audio below then steps back to 40.
    s->FeedAvPacket(hevc ? publish::kPayloadH265 : publish::kPayloadH264, 200, 0, payload);
    if (size >= 2) s->FeedAudioSpecificConfig(Bytes(data, data + 2));
    s->FeedAvPacket(publish::kPayloadAac, 40, 0, payload);
    // The hub outlives this call, so the session is ended before the next input opens one under
    // the same name.
    s->Stop();
    return 0;
}
