#include "fake_tolvan_transfer.h"

#include <algorithm>
#include <iterator>

#include "fake_drevik_camera/transfer_receiver.h"

namespace fake_tolvan {

namespace {

namespace dc = fake_drevik::transfer_cmd;
namespace tc = transfer_cmd;

constexpr uint32_t kReceiverSendAgain = 125;
constexpr uint16_t kBufferFull = 109;

// The receiver's step of each Tolvan command.
const std::pair<uint16_t, uint32_t> kSteps[] = {
    {tc::kStartUpgrade, dc::kOtaStart},           {tc::kStartUploadUpgrade, dc::kOtaStartTransfer},
    {tc::kUpgradeData, dc::kOtaData},             {tc::kFinishUploadUpgrade, dc::kOtaStopTransfer},
    {tc::kStartProgram, dc::kOtaStartProgram},    {tc::kProgramProgress, dc::kOtaProgress},
    {tc::kFinishUpgrade, dc::kOtaStop},           {tc::kStartImport, dc::kFileStart},
    {tc::kStartUploadFile, dc::kFileStartTransfer}, {tc::kFileData, dc::kFileData},
    {tc::kFinishUploadFile, dc::kFileStopTransfer}, {tc::kFinishImport, dc::kFileStop},
};

uint32_t stepOf(uint16_t command) {
    for (const auto& s : kSteps)
        if (s.first == command) return s.second;
    return 0;
}

uint16_t commandOf(uint32_t step) {
    for (const auto& s : kSteps)
        if (s.second == step) return s.first;
    return 0;
}

bool isBlock(uint16_t command) { return command == tc::kUpgradeData || command == tc::kFileData; }

uint32_t le32(const Bytes& b) {
    return b.size() < 4 ? 0 : uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

size_t TransferRecord::count(uint16_t command) const {
    return static_cast<size_t>(std::count(commands.begin(), commands.end(), command));
}

TransferDesk::TransferDesk(const TransferScript& script)
    : script_(script), receiver_(std::make_unique<fake_drevik::TransferReceiver>()) {
    fake_drevik::TransferScript s;
    for (const auto& r : script.refuse) s.refuse[stepOf(r.first)] = r.second;
    for (uint16_t c : script.unanswered) s.unanswered.insert(stepOf(c));
    s.resend = script.busy;
    for (const auto& b : script.block_results) s.unanswered_chunks.insert(b.first);
    s.progress = script.progress;
    s.bad_upload_result = script.bad_upload_result;
    receiver_->setScript(s);
}

TransferDesk::~TransferDesk() = default;

bool TransferDesk::handles(uint16_t command) { return stepOf(command) != 0; }

TransferDesk::Answer TransferDesk::receive(uint16_t command, const Bytes& payload) {
    if (command == tc::kStartUpgrade || command == tc::kStartImport) answered_.clear();
    const fake_drevik::TransferRecord& before = receiver_->record();
    // The number the receiver gives this block: the blocks it took so far.
    const int number = static_cast<int>(std::count_if(before.chunks.begin(), before.chunks.end(),
                                                      [](const fake_drevik::TransferChunk& c) { return c.result == 100; }));
    const fake_drevik::TransferReceiver::Answer a = receiver_->receive(stepOf(command), payload);
    Answer out;
    out.answer = a.answer;
    out.result = static_cast<uint16_t>(a.result == kReceiverSendAgain ? kBufferFull : a.result);
    out.param = le32(a.payload);
    out.fall_silent = a.fall_silent;
    if (isBlock(command) && !a.answer) {
        const auto code = script_.block_results.find(number);
        if (code != script_.block_results.end()) {
            out.answer = true;
            out.result = code->second;
            answered_[receiver_->record().chunks.size() - 1] = code->second;
        }
    }
    return out;
}

TransferRecord TransferDesk::record() const {
    const fake_drevik::TransferRecord& r = receiver_->record();
    TransferRecord out;
    out.firmware = r.kind == fake_drevik::TransferRecord::Kind::Firmware;
    out.header = r.header;
    out.data = r.data;
    for (size_t i = 0; i < r.chunks.size(); ++i) {
        const fake_drevik::TransferChunk& c = r.chunks[i];
        const auto instead = answered_.find(i);
        uint16_t result = static_cast<uint16_t>(c.result == kReceiverSendAgain ? kBufferFull : c.result);
        if (instead != answered_.end()) result = instead->second;
        out.blocks.push_back({c.offset, c.length, result});
    }
    std::transform(r.commands.begin(), r.commands.end(), std::back_inserter(out.commands), commandOf);
    out.expected_length = r.expected_length;
    out.upload_ended = r.upload_ended;
    out.upload_intact = r.upload_intact;
    out.polls = r.polls;
    return out;
}

}  // namespace fake_tolvan
