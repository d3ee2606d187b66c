#pragma once
// The library as the interface tests drive it: one init per test program
// with collecting callbacks, fake devices on the peer ends of the test
// network, and peer records learnt from search answers.
#include <memory>
#include <string>

#include "fake_sadp_device.h"
#include "sadp_test_support.h"

namespace sadp_test {

// Search answers and activation payloads as the callbacks got them.
Collector& messages();
Collector& activations();

// drevik_sadp_init with the log capture, the message collector and the
// system's NIC information; once per program. False when it failed.
bool ensureInit();

// A fake device on sadpN-p in the peer namespace, silent until scripted.
std::unique_ptr<fake_drevik::FakeSadpDevice> startDevice(int adapter, bool udp, bool raw);

// Searches until the device's answer arrives over `transport` on sadpN and
// returns what the message callback got (its peer copy addresses the device).
bool discover(fake_drevik::FakeSadpDevice& device, int adapter, uint32_t transport, Delivered* out);

// The 64-byte peer copy of a delivery as a peer record.
drevik_sadp_peer_s peerOf(const Delivered& d);

// The stamp this run writes at offset 48.
uint64_t libraryStamp();

}  // namespace sadp_test
