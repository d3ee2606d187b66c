#pragma once
// FLV files of the fake media, written with libavformat's own muxer: the
// H.264 frames of the moving picture and the AAC tone, for the live-streaming
// engine's tests (what ffmpeg publishes from). Also the AudioSpecificConfig
// of an ADTS frame, as an FLV or RTMP AAC sequence header carries it.
#include <string>

#include "fake_media/media_source.h"

namespace fake_media {

struct FlvSettings {
    int seconds = 4;
    int width = 320;
    int height = 240;
    int fps = 25;
    int gop = 25;
    int audioRate = 44100;
    bool audio = true;
    bool video = true;
};

// The two AudioSpecificConfig bytes an ADTS header describes; empty when
// the bytes are not an ADTS header.
Bytes aacAudioSpecificConfig(const Bytes& adtsFrame);

// Writes the file; false with the reason in `error`.
bool writeFlv(const std::string& path, const FlvSettings& settings, std::string& error);

}  // namespace fake_media
