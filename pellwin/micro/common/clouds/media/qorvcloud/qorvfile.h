// QorvFile: reads and writes .qorv cloud recordings in memory.
//
// Reading: hand the whole file to the record (StreamWrite or StreamWriteN),
// set the key of an encrypted file, then read in order: header, thumbnails,
// frames until the first failure (the end of the frames is one), or call
// Unpack for all of it. Every length the file declares is checked against
// the bytes really there before it is used.
//
// Writing: SetAVFormat, AppendJPG and AppendAVPacket or AppendAVFrame, then
// Pack. The 24-bit fields bound a file: a frame that would break a bound is
// refused, so what was appended before still packs, and AtLimit tells the
// writer that the file is full rather than the frame bad.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"
#include "micro/common/clouds/media/qorvcloud/records.h"

namespace pellwin::packets {
class AVPacket;
}

namespace pellwin::qorvcloud {

struct IndexReading {
    uint32_t Totalms = 0;
    std::vector<AVHeader> Entries;
};

struct JPGs {
    uint8_t Count = 0;
    std::vector<ImageInfo> Images;
};

// The closing record's fields are the file's own (FileEnd is a base).
class QorvFile : public FileEnd {
public:
    static constexpr uint8_t kBufferMode = 2;

    QorvFile() = default;

    // --- reading ---
    Status SetAesKey(const Bytes& key);
    Status StreamWrite(const Bytes& data);
    Result<size_t> StreamWriteN(const Bytes& data);
    size_t GetRbLen() const { return rb.size() - pos; }

    Status UnpackHeader();
    Status GetAVFormat(Header& out);
    Result<Bytes> ReadImage();
    Result<std::vector<ImageInfo>> ReadImages();
    Result<JPGs> GetJPGs();
    Status GetAVFrame(AVPacket& out);
    Status UnpackFileEnd();
    static Result<FileEnd> UnpackFileEndV2(const Bytes& last8);
    static Result<std::vector<AVHeader>> UnpackAVIndex(const Bytes& index);
    static Result<IndexReading> AutoUnpackAVIndex(const Bytes& file);
    Result<std::vector<AVPacket>> Unpack(const Bytes& data, const std::string& key);
    void GetIFrame() {}
    int64_t GetFileSize() const { return 0; }

    // --- writing ---
    Status SetAVFormat(const Header& h);
    Status AppendJPG(const Bytes& jpg);
    Status AppendAVPacket(std::shared_ptr<const packets::AVPacket> pkt);
    Status AppendAVFrame(const Bytes& payload, AVHeader head);
    Result<Bytes> Pack();
    // A frame was refused by a bound of the file (offset, index, time).
    bool AtLimit() const { return atLimit; }

    uint8_t t = kBufferMode;
    Header Head;
    Bytes ImageBody;
    std::vector<AVPacket> AVData;
    Bytes AVIndex;
    Bytes AVFill;
    int64_t Totalms = 0;

private:
    bool bufferMode() const { return t == kBufferMode; }
    // Exactly n bytes, or the io error a short read gives; never allocates
    // more than the buffer holds.
    Result<Bytes> readN(size_t n);
    Status unpackHeaderV1();
    Status unpackHeaderV2();
    Result<AVPacket> readRecord();
    Result<Bytes> decrypto(const Bytes& data, size_t n) const;
    Result<Bytes> encrypto(const Bytes& data, size_t n) const;
    size_t headerPartSize() const;
    Status appendChecked(AVPacket frame);

    Bytes rb;
    size_t pos = 0;
    bool fhead = false, fimage = false, favdata = false, favindex = false, ffill = false, fend = false;
    Bytes aesKey;
    Bytes iv;
    int64_t startms = 0, videoCount = 0, audioCount = 0;
    uint64_t framesBytes = 0;  // frame records appended so far
    uint64_t indexBytes = 0;   // their index records
    bool atLimit = false;
};

}  // namespace pellwin::qorvcloud
