// SmallPacket: one fragment of a message cut to fit a short link (the
// Bluetooth exchange): total, sequence number from 1, length, payload.
#pragma once

#include <cstdint>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::qorviotpb {

// A message is cut into at most this many fragments.
constexpr unsigned kMaxFragments = 255;
// Head of a fragment on the wire: Total, Seq, Length.
constexpr unsigned kFragmentHead = 3;

struct SmallPacket {
    uint8_t Mtu = 0;  // the link's packet size with the head; never sent
    uint8_t Total = 0;
    uint8_t Seq = 0;
    uint8_t Length = 0;
    pellwin::Bytes Payload;

    // The 3-byte head and the payload.
    Result<pellwin::Bytes> Pack() const;
    // Reads one fragment, checked against Mtu; the record changes only when
    // the fragment is good.
    Status Unpack(const pellwin::Bytes& fragment);
    // Number of fragments the message takes; 0 when it takes none or cannot
    // be cut (longer than 255 fragments, or an Mtu that leaves no payload).
    uint8_t Split(const pellwin::Bytes& message) const;

    struct Fragment {
        pellwin::Bytes bytes;
        uint8_t total = 0;
    };
    // Fragment number idx (from 1) of the message, and the fragment count;
    // the count also comes with an index beyond it.
    Result<Fragment> GetSplitByIdx(const pellwin::Bytes& message, uint8_t idx);

    // Payload bytes one fragment carries: Mtu - 3, taken modulo 256.
    uint8_t Capacity() const { return static_cast<uint8_t>(Mtu - kFragmentHead); }
};

}  // namespace pellwin::qorviotpb
