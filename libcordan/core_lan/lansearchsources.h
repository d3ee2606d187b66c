#pragma once
// How a device was found (the search record's searchSource) and, for the
// search library, over which transport (its transport member).
namespace lansearch {

constexpr int kTolvanBroadcast = 1;
constexpr int kTolvanMulticast = 2;
constexpr int kTolvanRaw = 4;
constexpr int kSearchLibrary = 8;
constexpr int kOnvif = 16;

constexpr int kTransportUdp = 1;
constexpr int kTransportRaw = 4;

}  // namespace lansearch
