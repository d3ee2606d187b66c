// The API's audio-video packet record and the connection's CallAVPacket,
// both ways. WriteAVData and GetAVQueue each have their own record with
// the same fields, so the pair is written once over the record type.
#pragma once

#include <string>

#include "baselib/common/bytes.h"
#include "uauser/callrecords.h"

namespace pellwin::logic {

template <typename ApiPacket>
uauser::CallAVPacket AVPacketToCall(const ApiPacket& av) {
    uauser::CallAVPacket pkt;
    pkt.Did = av.did();
    pkt.AVIFrame = av.iframe() ? 1 : 0;
    pkt.AVFormat = av.av_format();
    pkt.AVChannel = av.av_channel();
    pkt.AVSeq = av.av_seq();
    pkt.Timestamp = av.timestamp_ms();
    pkt.Source = av.source();
    pkt.FileID = static_cast<uint64_t>(av.file_id());
    pkt.Payload = Bytes(av.payload().begin(), av.payload().end());
    pkt.ExtData = Bytes(av.ext_data().begin(), av.ext_data().end());
    pkt.ExtJSON = av.ext_json();
    return pkt;
}

template <typename ApiPacket>
void AVPacketFromCall(const uauser::CallAVPacket& pkt, ApiPacket* av) {
    av->set_did(pkt.Did);
    // A queued key frame may carry any positive marker, not only 1.
    av->set_iframe(pkt.AVIFrame > 0);
    av->set_av_format(pkt.AVFormat);
    av->set_av_channel(pkt.AVChannel);
    av->set_av_seq(pkt.AVSeq);
    av->set_timestamp_ms(pkt.Timestamp);
    av->set_source(pkt.Source);
    av->set_file_id(static_cast<int64_t>(pkt.FileID));
    av->set_payload(std::string(pkt.Payload.begin(), pkt.Payload.end()));
    av->set_ext_data(std::string(pkt.ExtData.begin(), pkt.ExtData.end()));
    av->set_ext_json(pkt.ExtJSON);
}

}  // namespace pellwin::logic
