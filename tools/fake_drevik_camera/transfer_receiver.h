#pragma once
// The camera's side of a firmware upgrade (0x101E1000 to 0x101E1006) and of
// a configuration or custom file import (0x10201000 to 0x10201004), for
// Camera's request handling once a test switches it on: it records the
// header of the start request, reassembles the accepted chunks, checks the
// total length and the CRC-32 the header names at the end of the upload
// (firmware: length at 60, CRC at 64; "WCTW" files: length at 36, CRC at
// 40), and answers the programming polls with scripted percentages.
//
// A script can refuse any of these requests with any code, answer 125
// ("send again") to chosen chunks, leave chunks or commands unanswered (the
// client's wait runs out) and make the camera fall silent after a number of
// chunks. Not thread-safe on its own: Camera calls it under its lock.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "fake_drevik_camera/service_codec.h"

namespace fake_drevik {

namespace transfer_cmd {
constexpr uint32_t kOtaStart = 0x101E1000;
constexpr uint32_t kOtaStartTransfer = 0x101E1001;
constexpr uint32_t kOtaData = 0x101E1002;
constexpr uint32_t kOtaStopTransfer = 0x101E1003;
constexpr uint32_t kOtaStartProgram = 0x101E1004;
constexpr uint32_t kOtaProgress = 0x101E1005;
constexpr uint32_t kOtaStop = 0x101E1006;
constexpr uint32_t kFileStart = 0x10201000;
constexpr uint32_t kFileStartTransfer = 0x10201001;
constexpr uint32_t kFileData = 0x10201002;
constexpr uint32_t kFileStopTransfer = 0x10201003;
constexpr uint32_t kFileStop = 0x10201004;
}  // namespace transfer_cmd

struct TransferScript {
    std::map<uint32_t, uint32_t> refuse;  // command -> result answered instead of 100
    std::set<uint32_t> unanswered;        // commands never answered
    std::map<int, int> resend;            // chunk number (from 0) -> times it is answered 125 first
    std::set<int> unanswered_chunks;      // chunk numbers never answered
    int silent_after_chunks = -1;         // >= 0: silent once this many chunks are in
    // Answers of successive progress polls (u32 little-endian); the last one
    // repeats. Empty: the answers carry no payload.
    std::vector<uint32_t> progress{100};
    uint32_t bad_upload_result = 160;     // end of an upload whose length or CRC is wrong
    uint32_t out_of_order_result = 161;   // data or an end without a started transfer
};

struct TransferChunk {
    uint32_t offset = 0;  // accepted bytes before it
    uint32_t length = 0;
    uint32_t result = 0;  // what it was answered; 0 when it was not
};

// What the camera saw of the latest transfer.
struct TransferRecord {
    enum class Kind { None, Firmware, File };
    Kind kind = Kind::None;
    Bytes header;                      // payload of the start request
    Bytes data;                        // the accepted chunks, in order
    std::vector<TransferChunk> chunks;  // every chunk request
    std::vector<uint32_t> commands;    // every transfer request, in order
    uint32_t expected_length = 0;      // from the header
    uint32_t expected_crc = 0;
    uint32_t crc = 0;                  // of `data`, at the end of the upload
    bool upload_ended = false;         // an end of upload came
    bool upload_intact = false;        // ... with length and CRC right
    int polls = 0;

    size_t count(uint32_t command) const;
};

class TransferReceiver {
public:
    struct Answer {
        bool answer = true;
        uint32_t result = 100;
        Bytes payload;
        bool fall_silent = false;  // the camera goes silent after this answer
    };

    static bool handles(uint32_t command);

    void setScript(const TransferScript& script) { script_ = script; }
    TransferScript& script() { return script_; }
    const TransferRecord& record() const { return record_; }

    // One request of a transfer (channel and value play no part).
    Answer receive(uint32_t command, const Bytes& payload);

private:
    Answer startTransfer(TransferRecord::Kind kind, const Bytes& header);
    Answer chunk(const Bytes& payload);
    Answer endUpload();
    Answer progress();

    TransferScript script_;
    TransferRecord record_;
    bool transferring_ = false;
    std::map<int, int> attempts_;  // chunk number -> 125 answers given
};

}  // namespace fake_drevik
