#pragma once
// The camera's side of a firmware upgrade (70/128 to 70/134) and of a
// configuration or custom file import (72/128 to 72/132), on the transfer
// receiver of the fake Drevik camera, which holds the logic both cameras
// share: it keeps the header of the start request, reassembles the accepted
// blocks, checks the length and the CRC-32 the header names at the end of
// the upload, and answers the programming polls with scripted percentages
// (here in the reply's parameter). What is Tolvan's own: commands are named
// by their word (major << 8 | minor), a block can be answered 109 (what the
// library says when a connection's send buffer is full) a number of times
// before it is taken, or answered at once with any code and never taken.
//
// Not thread-safe on its own: the camera calls it under its lock.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace fake_drevik {
class TransferReceiver;
}

namespace fake_tolvan {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t commandWord(uint8_t major, uint8_t minor) { return static_cast<uint16_t>(major << 8 | minor); }

namespace transfer_cmd {
constexpr uint16_t kStartUpgrade = commandWord(70, 128);
constexpr uint16_t kStartUploadUpgrade = commandWord(70, 129);
constexpr uint16_t kUpgradeData = commandWord(70, 130);
constexpr uint16_t kFinishUploadUpgrade = commandWord(70, 131);
constexpr uint16_t kStartProgram = commandWord(70, 132);
constexpr uint16_t kProgramProgress = commandWord(70, 133);
constexpr uint16_t kFinishUpgrade = commandWord(70, 134);
constexpr uint16_t kStartImport = commandWord(72, 128);
constexpr uint16_t kStartUploadFile = commandWord(72, 129);
constexpr uint16_t kFileData = commandWord(72, 130);
constexpr uint16_t kFinishUploadFile = commandWord(72, 131);
constexpr uint16_t kFinishImport = commandWord(72, 132);
}  // namespace transfer_cmd

struct TransferScript {
    std::map<uint16_t, uint16_t> refuse;   // command word -> result answered instead of 100
    std::set<uint16_t> unanswered;         // command words never answered
    std::map<int, int> busy;               // block number (from 0) -> times it is answered 109 first
    std::map<int, uint16_t> block_results; // block number -> answered at once with this code, never taken
    // Answers of successive progress polls; the last one repeats.
    std::vector<uint32_t> progress{100};
    uint16_t bad_upload_result = 160;      // end of an upload whose length or CRC is wrong
};

struct TransferBlock {
    uint32_t offset = 0;  // accepted bytes before it
    uint32_t length = 0;
    uint16_t result = 0;  // what it was answered; 0 when it was not
};

// What the camera saw of the latest transfer.
struct TransferRecord {
    bool firmware = false;
    Bytes header;                      // payload of the start request
    Bytes data;                        // the accepted blocks, in order
    std::vector<TransferBlock> blocks; // every block request
    std::vector<uint16_t> commands;    // every transfer request, in order
    uint32_t expected_length = 0;      // from the header
    bool upload_ended = false;         // an end of upload came
    bool upload_intact = false;        // ... with length and CRC right
    int polls = 0;

    size_t count(uint16_t command) const;
};

class TransferDesk {
public:
    struct Answer {
        bool answer = true;
        uint16_t result = 100;
        uint32_t param = 0;
        bool fall_silent = false;  // the camera answers nothing after this
    };

    explicit TransferDesk(const TransferScript& script);
    ~TransferDesk();

    static bool handles(uint16_t command);
    Answer receive(uint16_t command, const Bytes& payload);
    TransferRecord record() const;

private:
    TransferScript script_;
    std::unique_ptr<fake_drevik::TransferReceiver> receiver_;
    std::map<size_t, uint16_t> answered_;  // block request index -> code answered in the receiver's stead
};

}  // namespace fake_tolvan
