// The reading side of QorvFile.
#include <algorithm>
#include <array>

#include "baselib/common/format.h"
#include "logs/qelog.h"
#include "micro/common/clouds/media/qorvcloud/layout.h"
#include "micro/common/clouds/media/qorvcloud/qorvfile.h"
#include "qerpc/packets/cipher.h"

namespace pellwin::qorvcloud {

using namespace layout;

namespace {

const char* const kFrameReadEnd = "Audio/Video Frame read end";
const char* const kNoHeader = "还没有读取完整的Header,不能读取Image";

// Reads records from a byte range it does not own.
class Cursor {
public:
    explicit Cursor(const Bytes& b) : b_(b) {}
    size_t left() const { return b_.size() - pos_; }
    // Exactly n bytes, or EOF (nothing there) / unexpected EOF (part of it).
    Status read(uint8_t* out, size_t n) {
        // A zero-length read succeeds even at the end, so it is tested before EOF.
        if (n == 0) return Ok();
        if (left() == 0) return Error::Eof();
        const size_t k = std::min(n, left());
        // A short read still copies and consumes what is there, so the cursor then stands at the
        // end.
        std::copy_n(b_.begin() + static_cast<long>(pos_), k, out);
        pos_ += k;
        return k == n ? Ok() : Status(Error::UnexpectedEof());
    }

private:
    // Held by reference: the bytes must outlive the cursor.
    const Bytes& b_;
    size_t pos_ = 0;
};

// The header as file bytes: b[i] is byte i of the file.
std::array<uint8_t, kHeaderV1> fileBytes(uint8_t version, const Bytes& rest) {
    // Bytes that rest does not supply stay zero; the 15-byte header passes 14 and leaves b[15] to
    // b[17] at 0.
    std::array<uint8_t, kHeaderV1> b{};
    b[0] = version;
    std::copy_n(rest.begin(), std::min(rest.size(), b.size() - 1), b.begin() + 1);
    return b;
}

}  // namespace

Status QorvFile::SetAesKey(const Bytes& key) {
    if (key.size() != 32) return Error::Format("SetAesKey, aesKey: %d bytes, 长度不是32位", key.size());
    aesKey = key;
    // The IV is the second half of the 32-byte key, so the two are replaced together.
    iv.assign(key.begin() + 16, key.end());
    return Ok();
}

Status QorvFile::StreamWrite(const Bytes& data) {
    // What was read is dropped first, so the buffer holds what is left.
    rb.erase(rb.begin(), rb.begin() + static_cast<long>(pos));
    pos = 0;
    Append(rb, data);
    return Ok();
}

// Replaces the whole buffer, unread bytes included, where StreamWrite keeps the unread part and
// appends.
Result<size_t> QorvFile::StreamWriteN(const Bytes& data) {
    rb = data;
    pos = 0;
    return GetRbLen();
}

Result<Bytes> QorvFile::readN(size_t n) {
    // Clamping before the allocation keeps a huge declared length from costing more memory than
    // the buffer holds. A short read still uses up the remaining bytes.
    const size_t k = std::min(n, GetRbLen());
    Bytes out(rb.begin() + static_cast<long>(pos), rb.begin() + static_cast<long>(pos + k));
    pos += k;
    // Tested before the EOF choice, so n = 0 succeeds on an empty buffer.
    if (k == n) return out;
    return k == 0 ? Error::Eof() : Error::UnexpectedEof();
}

// n counts the leading bytes to decrypt. Head.EncType must already be read from the header, and
// the key set, before an encrypted part gets here.
Result<Bytes> QorvFile::decrypto(const Bytes& data, size_t n) const {
    auto r = packets::DecryptLeading(Head.EncType, aesKey, iv, data, n);
    if (!r) return Error::Format("decrypto, EncType: %d, %s", Head.EncType, r.error());
    return r;
}

Status QorvFile::UnpackHeader() {
    // The version byte is not read yet, so the larger header size is asked of all versions.
    if (bufferMode() && GetRbLen() < kHeaderV1) return Error::Format("buffer.Length %d limit 18", GetRbLen());
    auto v = readN(1);
    if (!v) return Error::Format("unpackHeader, io.ReadFull(), %s", v.error());
    // A fresh Head drops images and fields of an earlier header, which matters because the version
    // 2 path appends to Images.
    Head = Header();
    Head.Var = v.value()[0];
    return Head.Var == 2 || Head.Var == 3 ? unpackHeaderV2() : unpackHeaderV1();
}

Status QorvFile::unpackHeaderV1() {
    auto r = readN(kHeaderV1 - 1);
    if (!r) return Error::Format("unpackHeader, io.ReadFull(), %s", r.error());
    const auto b = fileBytes(Head.Var, r.value());
    Head.StartTimems = get64(b.data() + 1);
    Head.VideoFormat = b[9];
    Head.AudioFormat = b[10];
    Head.AudioRate = b[11] & 0x0F;
    Head.AudioBit = b[12] & 0x3F;
    Head.AudioTrack = b[13];
    Head.Image = b[14] & 0x07;
    // Three fields share byte 14: 0x4A gives Image 2, EncType 1 and ImageFace 1.
    Head.EncType = b[14] >> 3 & 0x07;
    Head.ImageFace = b[14] >> 6 & 1;
    Head.ImageLength = get24(b.data() + 15);
    // Offset is where the records start: an image of 1000 bytes gives 1018, or 1026 once the 8
    // axis bytes below are counted.
    Head.Offset = int64_t(Head.ImageLength) + 18;
    if (Head.ImageFace == 1) {
        if (bufferMode() && GetRbLen() < kAxisBytes) return Error::Format("buffer.Length %d limit 18", GetRbLen());
        auto axes = readN(kAxisBytes);
        if (!axes) return Error::Format("unpackHeader, io.ReadFull(), %s", axes.error());
        Head.ImageFaceAxis = getAxes(axes.value().data());
        Head.Offset = int64_t(Head.ImageLength) + 26;
    }
    fhead = true;
    return Ok();
}

Status QorvFile::unpackHeaderV2() {
    auto r = readN(kHeaderV2 - 1);
    if (!r) return Error::Format("unpackHeaderV2, io.ReadFull(), header, %s", r.error());
    const auto b = fileBytes(Head.Var, r.value());
    Head.StartTimems = get64(b.data() + 1);
    Head.VideoFormat = b[9];
    Head.AudioFormat = b[10];
    Head.AudioRate = b[11] & 0x0F;
    // The frame rate is six bits over two bytes, the upper four first: 0x60 and 0x40 give 6 * 4 +
    // 1 = 25.
    Head.Fps = uint8_t((b[11] >> 4) << 2 | b[12] >> 6);
    Head.AudioBit = b[12] & 0x3F;
    Head.AudioTrack = b[13] & 0x0F;
    Head.ImageCount = b[13] >> 4;
    Head.Image = b[14] & 0x07;
    Head.EncType = b[14] >> 3 & 0x07;
    Head.ImageFace = b[14] >> 6 & 1;
    Head.Offset = int64_t(kHeaderV2);

    // A broken image after a good one ends the thumbnails, not the file.
    auto fail = [&](Error e) -> Status {
        // With no image kept, the error goes to the caller and fhead is left as it was. Otherwise
        // the images so far stand and the header counts as read.
        if (Head.Images.empty()) return e;
        logs::DefaultLog()->Warnf("%s, 文件不完整.", e);
        fhead = true;
        return Ok();
    };
    for (int i = 0; i < Head.ImageCount; ++i) {
        auto head = readN(kImageHead);
        if (!head) return fail(Error::Format("unpackHeaderV2, io.ReadFull(), ImageCount: %d(%d), %s", Head.ImageCount, i,
                                             head.error()));
        const uint32_t word = get24(head.value().data());
        // The top bit of the word is the face flag, the rest the length: 0x8003E8 is an image of
        // 1000 bytes with axes.
        const uint32_t length = word & kImageLenMask;
        Head.Offset += int64_t(kImageHead);
        ImageInfo image;
        if (word & kImageFaceBit) {
            // Four face axes follow the head of this image.
            auto axes = readN(kAxisBytes);
            if (!axes) return fail(Error::Format("unpackHeaderV2, readImageFace, io.ReadFull(), %s", axes.error()));
            image.ImageFace = 1;
            image.ImageFaceAxis = getAxes(axes.value().data());
            Head.Offset += int64_t(kAxisBytes);
        }
        // An empty image is passed over only after its axes were consumed, so the next head lines
        // up. Images can therefore hold fewer entries than ImageCount.
        if (length == 0) continue;
        Head.Offset += length;
        auto body = readN(length);
        if (!body) return fail(Error::Format("unpackHeaderV2, readImagebody, io.ReadFull(), %s", body.error()));
        image.ImageLength = length;
        image.ImageBody = std::move(body.value());
        if (Head.EncType != 0) {
            // Only whole 16-byte blocks are encrypted: of 1000 bytes, the first 992. A decryption
            // error skips fail() and is returned even when earlier images were good.
            auto plain = decrypto(image.ImageBody, encryptedImageBytes(image.ImageBody.size()));
            if (!plain) return plain.error();
            image.ImageBody = std::move(plain.value());
        }
        // ImageLength describes the first image kept, which need not be the first one declared.
        if (Head.Images.empty()) Head.ImageLength = length;
        Head.Images.push_back(std::move(image));
    }
    fhead = true;
    return Ok();
}

Status QorvFile::GetAVFormat(Header& out) {
    auto st = UnpackHeader();
    // On failure the caller gets an empty Header, while Head itself keeps the fields read so far.
    out = st ? Head : Header();
    return st;
}

Result<Bytes> QorvFile::ReadImage() {
    if (!fhead) return Error(kNoHeader);
    if (bufferMode() && GetRbLen() < Head.ImageLength)
        return Error::Format("ImageLength, buffer.Length %d < %d", GetRbLen(), Head.ImageLength);
    // For the other versions UnpackHeader has already consumed the images, so reading here would
    // eat into the records.
    if (Head.ImageLength == 0 || Head.Var != 1) return Bytes();
    auto body = readN(Head.ImageLength);
    if (!body) return Error::Format("readImage, io.ReadFull(), %s", body.error());
    Bytes image = std::move(body.value());
    if (Head.EncType != 0) {
        auto plain = decrypto(image, encryptedImageBytes(image.size()));
        if (!plain) return plain.error();
        image = std::move(plain.value());
    }
    fimage = true;
    return image;
}

Result<std::vector<ImageInfo>> QorvFile::ReadImages() {
    if (!fhead) return Error(kNoHeader);
    // Version 1 has one image in the body after the header, and reading it advances the buffer. A
    // zero ImageLength still gives one entry, with an empty body. The other path copies what
    // UnpackHeader stored and can be repeated.
    if (Head.Var == 1) {
        auto image = ReadImage();
        if (!image) return image.error();
        ImageInfo info;
        info.ImageLength = Head.ImageLength;
        info.ImageFace = Head.ImageFace;
        info.ImageFaceAxis = Head.ImageFaceAxis;
        info.ImageBody = std::move(image.value());
        return std::vector<ImageInfo>{std::move(info)};
    }
    if (Head.Images.empty()) return Error("not find images");
    return Head.Images;
}

Result<JPGs> QorvFile::GetJPGs() {
    auto images = ReadImages();
    if (!images) return images.error();
    JPGs out;
    // The narrowing loses nothing: ImageCount is a four-bit field, so there are at most 15 images.
    out.Count = uint8_t(images.value().size());
    out.Images = std::move(images.value());
    return out;
}

// Reads one record at the current position. An index head comes back as a successful packet with T
// 0, and failures after the head was decoded carry that head along with the error.
Result<AVPacket> QorvFile::readRecord() {
    if (bufferMode() && GetRbLen() < kRecordHead)
        return Error::Format("AVHeader, buffer.Length %d < %d", GetRbLen(), kRecordHead);
    auto head = readN(kRecordHead);
    if (!head) return Error::Format("readFrame, io.ReadFull(), %s", head.error());
    favdata = true;
    AVPacket av;
    static_cast<AVHeader&>(av) = decodeHead(head.value().data());
    if (av.T == 0) {
        // The first index head marks the end of the frames. Its nine bytes are consumed, and
        // GetAVFrame reads nothing further once this is set.
        favindex = true;
        return av;
    }
    // PayloadLen does not include the axis bytes, so this test alone does not prove the payload
    // fits when axes follow; readN below still catches a shortfall.
    if (bufferMode() && GetRbLen() < av.PayloadLen)
        return Result<AVPacket>(av, Error::Format("AVFrame, buffer.Length %d < %d(%s)", GetRbLen(), av.PayloadLen,
                                                  HexEncode(head.value())));
    if (av.AxisFlag == 1) {
        if (bufferMode() && GetRbLen() < kAxisBytes)
            return Result<AVPacket>(av, Error::Format("AVHeader.AxisFlag, buffer.Length %d < %d", GetRbLen(), kAxisBytes));
        auto axes = readN(kAxisBytes);
        if (!axes) return Result<AVPacket>(av, Error::Format("readFrame.Axis, io.ReadFull(), %s", axes.error()));
        av.Axis = getAxes(axes.value().data());
    }
    auto payload = readN(av.PayloadLen);
    if (!payload) return Result<AVPacket>(av, Error::Format("readFrame.Payload, io.ReadFull(), %s", payload.error()));
    av.Payload = std::move(payload.value());
    if (Head.EncType != 0) {
        // Selects the wording of the error only; the decrypted length comes from
        // encryptedPayloadBytes.
        const bool whole = av.Payload.size() < kEncryptedPayload;
        // A payload of 100 bytes has 96 encrypted, one of 1500 has 1040, and one under 16 has
        // none.
        auto plain = decrypto(av.Payload, encryptedPayloadBytes(av.Payload.size()));
        if (!plain) {
            if (whole) return Result<AVPacket>(av, plain.error());
            return Result<AVPacket>(av, Error::Format("f.decrypto(av.Payload[:1040]), %s", plain.error()));
        }
        av.Payload = std::move(plain.value());
    }
    return av;
}

// The normal end of the frames is reported as an error too, with an empty packet. Callers should
// stop at the first failure: the head may already be consumed, so another call would not start at
// that record again.
Status QorvFile::GetAVFrame(AVPacket& out) {
    if (favindex) {
        out = AVPacket();
        return Error(kFrameReadEnd);
    }
    auto r = readRecord();
    if (!r) {
        // A decoded head is passed on despite the error, so the caller can still see its time and
        // declared length.
        out = r.hasValue() ? std::move(r.value()) : AVPacket();
        return r.error();
    }
    if (r.value().T == 0) {
        out = AVPacket();
        return Error(kFrameReadEnd);
    }
    out = std::move(r.value());
    return Ok();
}

Status QorvFile::UnpackFileEnd() {
    if (GetRbLen() < kFileEndShort) return Error::Format("FileEnd, buffer.Length %d < %d", GetRbLen(), kFileEndShort);
    // Looks at the last five bytes of the buffer, not at pos, and moves nothing. The buffer must
    // therefore reach the end of the file.
    const uint8_t* tail = rb.data() + rb.size() - kFileEndShort;
    if (tail[3] != kEnd0 || tail[4] != kEnd1)
        return Error::Format("FileEnd, bad end of file flag [%v,%v]", tail[3], tail[4]);
    AVTimeLen = get24(tail);
    EndByte.assign(tail + 3, tail + 5);
    IsComplete = true;
    return Ok();
}

Result<FileEnd> QorvFile::UnpackFileEndV2(const Bytes& last8) {
    if (last8.size() < kFileEndLong) return Error::Format("FileEnd, in.Length %d < %d", last8.size(), kFileEndLong);
    // Counts from the back, so a longer input works as well. The eight bytes are index length (3),
    // total time (3) and end mark (2).
    const uint8_t* b = last8.data() + last8.size() - kFileEndLong;
    FileEnd end;
    const uint32_t word = get24(b);
    end.fixLength = b[0] >> 7 & 1;
    // With the top bit set, the low 23 bits are the exact length. Otherwise the value is scaled,
    // dividing first: 340 gives 20 * 9 = 180.
    end.AVIndexLen = end.fixLength ? word & 0x7FFFFF : word / 17 * 9;
    end.AVTimeLen = get24(b + 3);
    end.EndByte.assign(b + 6, b + 8);
    // The decoded fields go back with the error, so a caller can still show them.
    if (b[6] != kEnd0 || b[7] != kEnd1)
        return Result<FileEnd>(end, Error::Format("FileEnd, bad end of file flag [%s]", HexEncode(end.EndByte)));
    end.IsComplete = true;
    return end;
}

// The loop has no successful exit: even a complete index ends in an error wrapping EOF, with the
// entries attached. Callers have to test hasValue() to get them.
Result<std::vector<AVHeader>> QorvFile::UnpackAVIndex(const Bytes& index) {
    Cursor in(index);
    std::vector<AVHeader> entries;
    for (;;) {
        uint8_t head[kRecordHead];
        auto st = in.read(head, sizeof head);
        if (!st) return Result<std::vector<AVHeader>>(entries, Error::Format("readFrame, io.ReadFull(), %s", st.error()));
        AVHeader h = decodeHead(head);
        if (h.AxisFlag == 1) {
            uint8_t axes[kAxisBytes];
            st = in.read(axes, sizeof axes);
            if (!st)
                return Result<std::vector<AVHeader>>(entries, Error::Format("readFrame.Axis, io.ReadFull(), %s", st.error()));
            h.Axis = getAxes(axes);
        }
        // Heads with T 1 are stepped over by head and axes alone and not listed.
        if (h.T == 0) entries.push_back(std::move(h));
    }
}

Result<IndexReading> QorvFile::AutoUnpackAVIndex(const Bytes& file) {
    const int64_t n = int64_t(file.size());
    if (n < int64_t(kFileEndLong)) return Error::Format("AutoUnpackAVIndex, in.Length %d < %d", n, kFileEndLong);
    const Bytes last8(file.end() - kFileEndLong, file.end());
    auto end = UnpackFileEndV2(last8);
    if (!end) return Error::Format("qorv.UnpackFileEndV2(%s), %s", HexEncode(last8), end.error());
    const FileEnd& e = end.value();
    // Signed arithmetic lets an oversized index length show as a negative start instead of
    // wrapping. A file of 1000 bytes with a 90-byte index gives the range 902 to 992.
    const int64_t start = n - int64_t(e.AVIndexLen) - int64_t(kFileEndLong);
    const int64_t stop = n - int64_t(kFileEndLong);
    auto log = logs::DefaultLog();
    log->Debugf("EndData: [%s], in[%d:%d](%d), AVIndex: %d, Totalms: %d, End: %x.", HexEncode(last8), start, stop, n,
                e.AVIndexLen, e.AVTimeLen, e.EndByte);
    IndexReading out;
    out.Totalms = e.AVTimeLen;
    // An index length of 0 makes start equal stop and is refused too; the total time is still
    // returned with the error.
    if (start < 0 || start >= stop)
        return Result<IndexReading>(out, Error::Format("start: %d, end: %d, AVIndexLen: %d, 开始结束不合法", start, stop,
                                                       e.AVIndexLen));
    auto entries = UnpackAVIndex(Bytes(file.begin() + start, file.begin() + stop));
    // An error is the usual outcome here, as the index is read until it runs out, so it is logged
    // and the entries are kept.
    if (!entries) log->Debugf("f.UnpackAVIndex(in[start:end]), %s.", entries.error());
    if (entries.hasValue()) out.Entries = std::move(entries.value());
    return out;
}

Result<std::vector<AVPacket>> QorvFile::Unpack(const Bytes& data, const std::string& key) {
    if (!key.empty()) (void)SetAesKey(ToBytes(key));
    (void)StreamWrite(data);
    auto st = UnpackHeader();
    if (!st) return Error::Format("f.GetAVFormat(), body.Len: %d, %s", data.size(), st.error());
    // A clip may come without a cover: only a cover that cannot be read fails.
    if (Head.Var == 1 || !Head.Images.empty()) {
        // For version 1 this call also moves past the image bytes; without it the first record
        // would be read from inside the cover.
        auto images = ReadImages();
        if (!images) return Error::Format("f.GetJPGs(), %s", images.error());
    }
    std::vector<AVPacket> frames;
    for (;;) {
        AVPacket av;
        auto r = GetAVFrame(av);
        // The only way out of the loop, so the result carries an error even after a complete read.
        // Callers take the frames from the value and the reason for stopping from the error.
        if (!r) return Result<std::vector<AVPacket>>(std::move(frames), Error::Format("qorv.GetAVFrame(), %s", r.error()));
        // Frames without payload are left out and do not advance Totalms, which ends as the time
        // of the last frame kept.
        if (av.Payload.empty()) continue;
        Totalms = av.Timems;
        frames.push_back(std::move(av));
    }
}

}  // namespace pellwin::qorvcloud
