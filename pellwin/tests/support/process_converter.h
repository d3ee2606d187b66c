// The fake conversion service of one test as the agent's process-wide audio
// converter, and the channels it was asked to open.
#pragma once

#include <cstdint>
#include <vector>

#include "common/aconvert/aconvert.h"
#include "common/global/ravlink_av.h"
#include "fake_aconvert.h"

namespace pellwin::testsupport {

struct ProcessConverter {
    fakeaconvert::FakeAconvert service;
    ProcessConverter() { global::SetAudioHander(aconvert::AudioConvert::NewAConvert(service.Path())); }
    ~ProcessConverter() { global::SetAudioHander(nullptr); }
    ProcessConverter(const ProcessConverter&) = delete;
    ProcessConverter& operator=(const ProcessConverter&) = delete;

    // Each open asked for: (kind, rate in, rate out, channels).
    std::vector<std::vector<int64_t>> opens() const {
        std::vector<std::vector<int64_t>> out;
        for (const auto& r : service.Requests())
            if (r.cid == aconvert::kCidOpen) out.push_back(r.ints);
        return out;
    }
};

}  // namespace pellwin::testsupport
