#pragma once
// The one check of the frame header in front of every device packet, for the
// decode thread, the recording writers, the source threads and the download.
// Every field is the camera's: a packet passes only with a whole header, a
// known kind, a payload inside the packet (libcordan's packets are the
// payload + 56 bytes) and, for audio, a known codec with sane channels and
// rate. An old-format Drevik video header may say kind 4 while carrying video
// fields; it fails unless they read as valid audio.
#include <QString>

#include <cstdint>

#include "core_base/wyvframeheader.h"
#include "meltra_global.h"

struct AVPacket;

enum class FrameFault {
    None,
    TooShort,    // under 48 bytes
    Kind,        // not 0 to 4
    Length,      // payload beyond the packet
    Empty,       // payload length 0: the end marker of playbacks and downloads
    VideoCodec,  // not 0 (H.264) or 1 (H.265)
    AudioCodec,  // not 3, 4 (G.711) or 5 (PCM)
    Channels,    // not 1 to 8
    SampleRate,  // not 1 to 192000
};

constexpr int kFrameFaultKinds = 9;

// Checks the header at the start of `data` and copies it into `header` when
// it is whole (also when a later check fails).
MELTRA_EXPORT FrameFault checkFrameHeader(const uint8_t* data, int size, WyvFrameHeader* header);
// What is wrong, with the values that make it so.
MELTRA_EXPORT QString frameFaultText(FrameFault fault, const WyvFrameHeader& header, int size);

// The check for one stream: a failing packet is dropped with one line per
// fault kind, "<title> --> drop packet: <what>", under the owner's tag.
class MELTRA_EXPORT FrameHeaderGate {
public:
    explicit FrameHeaderGate(const char* tag);

    // True when the packet may be used; `header` then holds its header.
    bool admit(const AVPacket* packet, const QString& title, WyvFrameHeader& header);
    // The same over bytes in memory (a header record and what follows it).
    bool admit(const uint8_t* data, int64_t size, const QString& title, WyvFrameHeader& header);
    // A new stream: every fault kind is reported again.
    void reset();

private:
    const char* tag_;
    unsigned reported_ = 0;
};
