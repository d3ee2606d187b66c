#include "fake_drevik_camera/media_wire.h"

namespace fake_drevik {

namespace {

void put(Bytes& out, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Header bytes, the padding, then the data, then the fault's cut.
Bytes finish(Bytes head, const MediaFrame& frame, const WireFault& fault, size_t padding) {
    head.resize(head.size() + padding, fault.fill);
    head.insert(head.end(), frame.data.begin(), frame.data.end());
    if (fault.cut_to && *fault.cut_to < head.size()) head.resize(*fault.cut_to);
    return head;
}

uint32_t declared(const MediaFrame& frame, const WireFault& fault) {
    return fault.declared_length.value_or(static_cast<uint32_t>(frame.data.size()));
}

uint32_t offsetField(const WireFault& fault) {
    return fault.data_offset.value_or(static_cast<uint32_t>(kOldMediaHeader + fault.padding));
}

}  // namespace

Bytes encodeNewMedia(const MediaFrame& f, const WireFault& fault) {
    Bytes h(kNewMediaHeader, fault.fill);
    h[1] = f.type;
    put(h, 4, declared(f, fault), 4);
    put(h, 8, f.timestamp, 8);
    put(h, 16, f.codec, 2);
    if (f.type == kAudioFrame) {
        put(h, 18, f.channels, 2);
        put(h, 20, f.sample_rate, 4);
        put(h, 24, f.sample_width, 4);
    } else if (f.type != kDataFrame) {
        put(h, 18, f.width, 2);
        put(h, 20, f.height, 2);
        put(h, 22, f.value_c, 2);
        put(h, 24, f.value_d, 2);
        put(h, 26, f.value_e, 2);
    }
    return finish(std::move(h), f, fault, 0);  // the data always starts right behind this header
}

Bytes encodeOldVideo(const MediaFrame& f, const WireFault& fault) {
    Bytes h(kOldMediaHeader, fault.fill);
    put(h, 0, offsetField(fault), 4);
    put(h, 4, f.codec, 2);
    put(h, 6, f.width, 2);
    put(h, 8, f.height, 2);
    put(h, 10, f.value_d, 2);
    put(h, 12, f.value_c, 2);
    put(h, 14, f.type, 2);
    put(h, 16, declared(f, fault), 4);
    h[20] = static_cast<uint8_t>(f.value_e);
    put(h, 24, f.timestamp, 8);
    return finish(std::move(h), f, fault, fault.padding);
}

Bytes encodeOldAudio(const MediaFrame& f, const WireFault& fault) {
    Bytes h(kOldMediaHeader, fault.fill);
    put(h, 0, offsetField(fault) & 0xFFFF, 2);
    h[2] = static_cast<uint8_t>(f.channels);
    put(h, 4, f.codec, 2);  // of a 4-byte field whose upper half the receiver drops
    put(h, 8, f.sample_rate, 4);
    put(h, 12, f.sample_width, 4);
    put(h, 16, declared(f, fault), 4);
    put(h, 24, f.timestamp, 8);
    return finish(std::move(h), f, fault, fault.padding);
}

LivePayload encodeLive(const MediaFrame& frame, MediaFormat format, const WireFault& fault) {
    if (format == MediaFormat::New) return {cmd::kLiveFrame, encodeNewMedia(frame, fault)};
    if (frame.type == kAudioFrame) return {cmd::kLiveAudioOld, encodeOldAudio(frame, fault)};
    if (frame.type == kDataFrame) {
        Bytes text = frame.data;
        if (fault.cut_to && *fault.cut_to < text.size()) text.resize(*fault.cut_to);
        return {cmd::kStreamDescription, text};
    }
    return {cmd::kLiveVideoOld, encodeOldVideo(frame, fault)};
}

}  // namespace fake_drevik
