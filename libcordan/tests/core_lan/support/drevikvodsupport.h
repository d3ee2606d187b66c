#pragma once
// What the recording tests of the Drevik device share: the JSON of a request
// the fake camera received, the media frames it sent for one playback or
// download, reading a queue to the end of its recording, and checking that
// what was read is what was sent.
#include <QJsonObject>

#include <cstdint>
#include <vector>

#include "drevikdevicefixture.h"

namespace lantest {

QJsonObject requestJson(const fake_drevik::Request& request);

// The frames the camera sent for (channel, id), in order: no description,
// no end.
std::vector<fake_drevik::SentFrame> sentMedia(const fake_drevik::Camera& camera, uint8_t channel, uint32_t id);

uint32_t crcOf(const std::vector<uint8_t>& bytes);

// Reads until the end of the recording (a packet of length 0, kept last) or
// a read fails.
template <class Read>
std::vector<QueuedFrame> readToEnd(Read read) {
    std::vector<QueuedFrame> frames;
    for (;;) {
        QueuedFrame f;
        if (!read(f)) break;
        frames.push_back(f);
        if (f.length == 0) break;
    }
    return frames;
}

// Each read frame is the sent one (bytes, length, kind, time stamp), in
// order, and the end comes last.
void expectSameFrames(const std::vector<QueuedFrame>& read, const std::vector<fake_drevik::SentFrame>& sent);

}  // namespace lantest
