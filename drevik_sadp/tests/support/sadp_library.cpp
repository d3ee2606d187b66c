#include "sadp_library.h"

#include <cstring>

#include "drevik/drevik_sadp_state.h"

namespace sadp_test {

namespace {

Delivered toDelivered(const drevik_sadp_peer_s* peer, uint8_t* payload, uint32_t len, drevik_sadp_peer_s* copy) {
    Delivered d;
    d.peer = *peer;
    if (copy) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(copy);
        d.peerCopy.assign(bytes, bytes + DREVIK_SADP_PEER_COPY_SIZE);
    }
    d.dataNull = payload == nullptr;
    if (payload) d.data.assign(payload, payload + len);
    else EXPECT_EQ(len, 0u) << "a null payload with a length";
    return d;
}

void onMessage(const drevik_sadp_peer_s* peer, uint8_t* payload, uint32_t len, drevik_sadp_peer_s* copy) {
    messages().add(toDelivered(peer, payload, len, copy));
}

}  // namespace

Collector& messages() {
    // Never destroyed: the library's receive threads may deliver until exit.
    static Collector* c = new Collector;
    return *c;
}

Collector& activations() {
    // Never destroyed: the library's receive threads may deliver until exit.
    static Collector* c = new Collector;
    return *c;
}

bool ensureInit() {
    static int rc = [] {
        drevik_sadp_init_param_s param{};
        param.log_cb = LogCapture::sink;
        param.msg_cb = onMessage;
        param.get_nic_info = nicInfoFromSystem;
        return drevik_sadp_init(&param);
    }();
    return rc == DREVIK_SADP_RET_SUCCESS || rc == DREVIK_SADP_RET_ALREADY;
}

std::unique_ptr<fake_drevik::FakeSadpDevice> startDevice(int adapter, bool udp, bool raw) {
    fake_drevik::SadpDeviceOptions options;
    options.iface = adapterName(adapter) + "-p";
    options.udp = udp;
    options.raw = raw;
    auto device = std::make_unique<fake_drevik::FakeSadpDevice>(options);
    device->setSearchAnswer(false, "");
    std::string error;
    bool started = false;
    peerNamespace()->run([&] { started = device->start(&error); });
    EXPECT_TRUE(started) << error;
    return started ? std::move(device) : nullptr;
}

bool discover(fake_drevik::FakeSadpDevice& device, int adapter, uint32_t transport, Delivered* out) {
    const std::string name = adapterName(adapter);
    auto match = [&](const Delivered& d) {
        if (d.peer.sadp_type != transport || name != d.peer.iface) return false;
        if (transport == DREVIK_SADP_TYPE_RAW) {
            return std::memcmp(&d.peer.addr, device.mac(), 4) == 0 && std::memcmp(&d.peer.port, device.mac() + 4, 2) == 0;
        }
        return true;
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (drevik_sadp_search() != DREVIK_SADP_RET_SUCCESS) return false;
        if (messages().waitFor(match, 1000, out)) return true;
    }
    return false;
}

drevik_sadp_peer_s peerOf(const Delivered& d) {
    drevik_sadp_peer_s p{};
    if (d.peerCopy.size() >= sizeof p) std::memcpy(&p, d.peerCopy.data(), sizeof p);
    return p;
}

uint64_t libraryStamp() { return sadp_state().stamp; }

}  // namespace sadp_test
