// Opening the conversion channel that the camera's audio needs, for the two
// play commands. The channel number, none when no channel was opened.
#pragma once

#include <optional>
#include <string>

#include "common/aconvert/convertrow.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::logic {

// A failed open is a warning with `reply` attached under `key`.
std::optional<int64_t> OpenConvertChannel(const std::string& did, const std::optional<aconvert::ConvertRow>& row,
                                          const std::string& reply, const char* key = "resp");

// The camera's audio description, as both play replies carry it.
template <typename Resp>
void FillAudioReply(const uauser::AudioInfo& a, Resp& r) {
    r.set_code(a.Code);
    r.set_codec(a.Codec);
    r.set_rate(a.Rate);
    r.set_bit(a.Bit);
    r.set_track(a.Track);
}

}  // namespace pellwin::logic
