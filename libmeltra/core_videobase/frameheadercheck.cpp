#include "core_videobase/frameheadercheck.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <climits>
#include <cstring>

#include "meltralog.h"

FrameFault checkFrameHeader(const uint8_t* data, int size, WyvFrameHeader* header) {
    if (data == nullptr || size < WyvFrameHeaderSize) return FrameFault::TooShort;
    WyvFrameHeader h;
    std::memcpy(&h, data, sizeof h);  // the packet's data need not be aligned
    if (header != nullptr) *header = h;
    if (h.kind > WyvMediaKindAudio) return FrameFault::Kind;
    if (static_cast<int64_t>(h.length) > static_cast<int64_t>(size) - WyvFrameHeaderSize) return FrameFault::Length;
    if (h.length == 0) return FrameFault::Empty;
    if (h.kind < WyvMediaKindAudio) return h.codec == 0 || h.codec == 1 ? FrameFault::None : FrameFault::VideoCodec;
    if (h.codec < 3 || h.codec > 5) return FrameFault::AudioCodec;
    if (h.field24 < 1 || h.field24 > 8) return FrameFault::Channels;
    if (h.field16 < 1 || h.field16 > 192000) return FrameFault::SampleRate;
    return FrameFault::None;
}

QString frameFaultText(FrameFault fault, const WyvFrameHeader& h, int size) {
    switch (fault) {
    case FrameFault::None:
        return QStringLiteral("none");
    case FrameFault::TooShort:
        return QStringLiteral("%1 bytes hold no frame header").arg(size);
    case FrameFault::Kind:
        return QStringLiteral("unknown frame kind %1").arg(static_cast<int32_t>(h.kind));
    case FrameFault::Length:
        return QStringLiteral("payload length %1 beyond the packet of %2 bytes").arg(h.length).arg(size);
    case FrameFault::Empty:
        return QStringLiteral("empty payload");
    case FrameFault::VideoCodec:
        return QStringLiteral("unknown video codec %1").arg(h.codec);
    case FrameFault::AudioCodec:
        return QStringLiteral("unknown audio codec %1").arg(h.codec);
    case FrameFault::Channels:
        return QStringLiteral("audio channels %1").arg(h.field24);
    case FrameFault::SampleRate:
        return QStringLiteral("audio sample rate %1").arg(h.field16);
    }
    return QString();
}

FrameHeaderGate::FrameHeaderGate(const char* tag) : tag_(tag) {}

bool FrameHeaderGate::admit(const AVPacket* packet, const QString& title, WyvFrameHeader& header) {
    return admit(packet != nullptr ? packet->data : nullptr, packet != nullptr ? packet->size : 0, title, header);
}

bool FrameHeaderGate::admit(const uint8_t* data, int64_t wholeSize, const QString& title, WyvFrameHeader& header) {
    const int size = wholeSize < 0 ? 0 : wholeSize > INT_MAX ? INT_MAX : static_cast<int>(wholeSize);
    header = WyvFrameHeader();
    const FrameFault fault = checkFrameHeader(data, size, &header);
    if (fault == FrameFault::None) return true;
    const unsigned bit = 1u << static_cast<unsigned>(fault);
    if ((reported_ & bit) == 0) {
        reported_ |= bit;
        MELTRA_WARNING(tag_) << QStringLiteral("%1 --> drop packet: %2").arg(title, frameFaultText(fault, header, size));
    }
    return false;
}

void FrameHeaderGate::reset() { reported_ = 0; }
