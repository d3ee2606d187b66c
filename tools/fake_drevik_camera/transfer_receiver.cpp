#include "fake_drevik_camera/transfer_receiver.h"

#include <zlib.h>

#include <algorithm>

namespace fake_drevik {

namespace {

using namespace transfer_cmd;

uint32_t le32At(const Bytes& b, size_t at) {
    if (b.size() < at + 4) return 0;
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

Bytes le32Bytes(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

bool isChunk(uint32_t command) { return command == kOtaData || command == kFileData; }

}  // namespace

size_t TransferRecord::count(uint32_t command) const {
    return static_cast<size_t>(std::count(commands.begin(), commands.end(), command));
}

bool TransferReceiver::handles(uint32_t command) {
    return (command >= kOtaStart && command <= kOtaStop) || (command >= kFileStart && command <= kFileStop);
}

TransferReceiver::Answer TransferReceiver::receive(uint32_t command, const Bytes& payload) {
    if (command == kOtaStart || command == kFileStart) {
        // A new transfer: what the camera knew of the last one goes.
        record_ = TransferRecord();
        transferring_ = false;
        attempts_.clear();
    }
    record_.commands.push_back(command);
    Answer refused;
    if (script_.unanswered.count(command) != 0) {
        refused.answer = false;
    } else if (auto found = script_.refuse.find(command); found != script_.refuse.end()) {
        refused.result = found->second;
    } else {
        switch (command) {
        case kOtaStart:
            return startTransfer(TransferRecord::Kind::Firmware, payload);
        case kFileStart:
            return startTransfer(TransferRecord::Kind::File, payload);
        case kOtaStartTransfer:
        case kFileStartTransfer:
            transferring_ = record_.kind != TransferRecord::Kind::None;
            if (!transferring_) refused.result = script_.out_of_order_result;
            return refused;
        case kOtaData:
        case kFileData:
            return chunk(payload);
        case kOtaStopTransfer:
        case kFileStopTransfer:
            return endUpload();
        case kOtaProgress:
            return progress();
        case kOtaStop:
        case kFileStop:
            transferring_ = false;
            return refused;
        default:  // start of programming
            return refused;
        }
    }
    if (isChunk(command))
        record_.chunks.push_back({static_cast<uint32_t>(record_.data.size()), static_cast<uint32_t>(payload.size()),
                                  refused.answer ? refused.result : 0});
    return refused;
}

TransferReceiver::Answer TransferReceiver::startTransfer(TransferRecord::Kind kind, const Bytes& header) {
    record_.kind = kind;
    record_.header = header;
    const size_t lengthAt = kind == TransferRecord::Kind::Firmware ? 60 : 36;
    record_.expected_length = le32At(header, lengthAt);
    record_.expected_crc = le32At(header, lengthAt + 4);
    return Answer();
}

TransferReceiver::Answer TransferReceiver::chunk(const Bytes& payload) {
    Answer a;
    TransferChunk c{static_cast<uint32_t>(record_.data.size()), static_cast<uint32_t>(payload.size()), 0};
    if (!transferring_) {
        a.result = script_.out_of_order_result;
        c.result = a.result;
        record_.chunks.push_back(c);
        return a;
    }
    const int number = static_cast<int>(std::count_if(record_.chunks.begin(), record_.chunks.end(),
                                                      [](const TransferChunk& k) { return k.result == 100; }));
    if (script_.unanswered_chunks.count(number) != 0) {
        a.answer = false;
    } else if (auto resend = script_.resend.find(number);
               resend != script_.resend.end() && attempts_[number] < resend->second) {
        ++attempts_[number];
        a.result = 125;
    } else {
        record_.data.insert(record_.data.end(), payload.begin(), payload.end());
        a.fall_silent = script_.silent_after_chunks >= 0 && number + 1 >= script_.silent_after_chunks;
    }
    c.result = a.answer ? a.result : 0;
    record_.chunks.push_back(c);
    return a;
}

TransferReceiver::Answer TransferReceiver::endUpload() {
    Answer a;
    if (!transferring_) {
        a.result = script_.out_of_order_result;
        return a;
    }
    transferring_ = false;
    record_.upload_ended = true;
    record_.crc = static_cast<uint32_t>(
        crc32(0L, record_.data.data(), static_cast<uInt>(record_.data.size())));
    record_.upload_intact = record_.data.size() == record_.expected_length && record_.crc == record_.expected_crc;
    if (!record_.upload_intact) a.result = script_.bad_upload_result;
    return a;
}

TransferReceiver::Answer TransferReceiver::progress() {
    Answer a;
    const std::vector<uint32_t>& values = script_.progress;
    if (!values.empty()) {
        const size_t at = std::min(static_cast<size_t>(record_.polls), values.size() - 1);
        a.payload = le32Bytes(values[at]);
    }
    ++record_.polls;
    return a;
}

}  // namespace fake_drevik
