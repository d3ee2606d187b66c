// The writing side of QorvFile: version 3 only.
#include "baselib/common/clock.h"
#include "baselib/common/format.h"
#include "logs/qelog.h"
#include "micro/common/clouds/media/qorvcloud/layout.h"
#include "micro/common/clouds/media/qorvcloud/qorvfile.h"
#include "qerpc/packets/avpacket.h"
#include "qerpc/packets/cipher.h"

namespace pellwin::qorvcloud {

using namespace layout;

namespace {

constexpr int64_t kOneDayMs = 86400000;
constexpr uint8_t kFirstAudioFormat = 21;  // formats above 20 are audio

}  // namespace

Status QorvFile::SetAVFormat(const Header& h) {
    Head = h;
    fhead = true;
    return Ok();
}

Status QorvFile::AppendJPG(const Bytes& jpg) {
    ImageBody = jpg;
    fimage = true;
    return Ok();
}

size_t QorvFile::headerPartSize() const {
    size_t n = kHeaderV2;
    if (!ImageBody.empty()) n += kImageHead + ImageBody.size();
    if (!ImageBody.empty() && Head.ImageFace == 1 && Head.ImageFaceAxis.size() == 4) n += kAxisBytes;
    return n;
}

Status QorvFile::appendChecked(AVPacket frame) {
    const size_t payloadLen = frame.payload().size();
    const uint64_t offset = headerPartSize() + framesBytes;
    const uint64_t indexLen = indexBytes + headSize(frame);
    auto st = checkFrameBounds(frame, payloadLen, offset, indexLen);
    if (!st) {
        // Where the next record or its index entry would start is past the
        // bound: the file is full. A frame too long or timed too late is
        // just that frame's fault.
        atLimit = offset >= k24BitLimit || indexLen >= kIndexLenLimit;
        return st;
    }
    framesBytes += headSize(frame) + payloadLen;
    indexBytes += headSize(frame);
    AVData.push_back(std::move(frame));
    return Ok();
}

Status QorvFile::AppendAVPacket(std::shared_ptr<const packets::AVPacket> pkt) {
    if (!pkt) return Error("AppendAVPacket, no packet");
    // A stale camera clock: the frame is timed now. The packet is shared
    // with the live push and keeps its own stamp.
    int64_t stamp = int64_t(pkt->Timestamp);
    const int64_t now = common::GetTimeMs();
    if (now - stamp > kOneDayMs) stamp = now;
    const bool audio = pkt->AVFormat >= kFirstAudioFormat;
    // Times run from the first frame of either kind.
    const int64_t start = startms == 0 ? stamp : startms;
    AVPacket frame;
    frame.AV = audio ? 0 : 1;
    frame.IFrame = pkt->AVIFrame;
    frame.T = 1;
    frame.HeadLen = uint8_t(kRecordHead);
    frame.Timems = stamp > start ? uint32_t(std::min<int64_t>(stamp - start, UINT32_MAX)) : 0;
    frame.PayloadLen = uint32_t(std::min<size_t>(pkt->Payload.size(), UINT32_MAX));
    frame.Shared = std::move(pkt);
    auto st = appendChecked(std::move(frame));
    if (!st) return Error::Format("AppendAVPacket, %s", st.error());
    startms = start;
    if (audio) {
        ++audioCount;
    } else {
        ++videoCount;
        Totalms = stamp > start ? stamp - start : 0;
    }
    return Ok();
}

Status QorvFile::AppendAVFrame(const Bytes& payload, AVHeader head) {
    AVPacket frame;
    static_cast<AVHeader&>(frame) = std::move(head);
    if (frame.HeadLen == 0) frame.HeadLen = uint8_t(kRecordHead);
    frame.PayloadLen = uint32_t(std::min<size_t>(payload.size(), UINT32_MAX));
    frame.Payload = payload;
    auto st = appendChecked(std::move(frame));
    if (!st) return Error::Format("AppendAVFrame, %s", st.error());
    return Ok();
}

Result<Bytes> QorvFile::encrypto(const Bytes& data, size_t n) const {
    auto r = packets::EncryptLeading(Head.EncType, aesKey, iv, data, n);
    if (!r) return Error::Format("encrypto, EncType: %d, %s", Head.EncType, r.error());
    return r;
}

Result<Bytes> QorvFile::Pack() {
    if (!fhead) return Error("没有设置Header, 不能进行编码");
    if (Head.Var != 3) return Error("不支持的云存版本");
    if (Head.StartTimems == 0) return Error("f.Head.StartTimems, 不能为0");
    // A requested encryption is done or the file is not made.
    if (Head.EncType != 0 && aesKey.size() != 32)
        return Error::Format("Pack, EncType: %d, no 32-byte key set", Head.EncType);
    if (ImageBody.size() > kImageLenMask)
        return Error::Format("Pack, thumbnail of %d bytes, past the limit %d", ImageBody.size(), kImageLenMask);
    const bool thumb = !ImageBody.empty();
    const bool faceAxes = thumb && Head.ImageFace == 1 && Head.ImageFaceAxis.size() == 4;

    Header h = Head;
    const int64_t seconds = Totalms / 1000;
    if (seconds > 0) h.Fps = uint8_t(videoCount / seconds);
    h.Image = thumb ? 1 : 0;
    h.ImageLength = uint32_t(ImageBody.size());

    Bytes out;
    out.push_back(3);
    put64(out, h.StartTimems);
    out.push_back(h.VideoFormat);
    out.push_back(h.AudioFormat);
    out.push_back(uint8_t(((h.Fps >> 2) << 4) + h.AudioRate));
    out.push_back(uint8_t((h.Fps << 6) + h.AudioBit));
    out.push_back(uint8_t(h.AudioTrack + (thumb ? 16 : 0)));
    out.push_back(uint8_t((h.ImageFace & 1) << 6 | (h.EncType & 7) << 3 | h.Image));
    if (thumb) {
        put24(out, h.ImageLength | (faceAxes ? kImageFaceBit : 0));
        logs::DefaultLog()->Debugf("qorvfile.Header: %d, [%s].", out.size(), HexEncode(out));
        if (faceAxes) putAxes(out, h.ImageFaceAxis);
        Bytes image = ImageBody;
        if (h.EncType != 0) {
            auto sealed = encrypto(image, encryptedImageBytes(image.size()));
            if (!sealed) return sealed.error();
            image = std::move(sealed.value());
        }
        Append(out, image);
    }

    Bytes index;
    uint32_t lastVideoMs = 0;
    for (const AVPacket& f : AVData) {
        const Bytes& payload = f.payload();
        auto st = checkFrameBounds(f, payload.size(), out.size(), index.size() + headSize(f));
        if (!st) return Error::Format("Pack, %s", st.error());
        const uint32_t offset = uint32_t(out.size());
        encodeHead(out, f, true, uint32_t(payload.size()));
        if (h.EncType != 0) {
            auto sealed = encrypto(payload, encryptedPayloadBytes(payload.size()));
            if (!sealed) return sealed.error();
            Append(out, sealed.value());
        } else {
            Append(out, payload);
        }
        encodeHead(index, f, false, offset);
        if (f.AV == 1) lastVideoMs = f.Timems;
    }
    Append(out, index);
    // The closing record in its exact-length form; its last 5 bytes are the
    // short form older readers take.
    put24(out, uint32_t(index.size()) | 0x800000);
    put24(out, lastVideoMs);
    out.push_back(kEnd0);
    out.push_back(kEnd1);

    Head.Fps = h.Fps;
    Head.Image = h.Image;
    Head.ImageLength = h.ImageLength;
    AVIndex = std::move(index);
    Totalms = lastVideoMs;
    return out;
}

}  // namespace pellwin::qorvcloud
