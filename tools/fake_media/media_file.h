#pragma once
// Local media files made at test time for the readers and writers of files:
// H.264 or H.265 access units as they come (Annex B, no extradata, the way a
// network source delivers them) and G.711 sound, in the container the name's
// extension selects (".nut" keeps both untouched). Video at 25 frames/s from
// 0, sound 8 kHz mono stamped by its samples.
#include <string>
#include <vector>

#include "fake_media/media_source.h"

namespace fake_media {

struct MediaFileContent {
    VideoCodec codec = VideoCodec::H264;
    int width = 320;
    int height = 240;
    std::vector<Bytes> video;
    G711Law law = G711Law::ALaw;
    std::vector<Bytes> audio;  // G.711 frames; empty: no sound stream
};

// True when the file was written whole.
bool writeMediaFile(const std::string& path, const MediaFileContent& content);

}  // namespace fake_media
