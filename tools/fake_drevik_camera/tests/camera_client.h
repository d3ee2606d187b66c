#pragma once
// A bare version-2 client for the fake camera's own tests, made of the fake's
// link and codec: KCP of conversation 0 from the first datagram, a prelogin
// for the session cipher, then application messages both ways.
#include <arpa/inet.h>

#include <chrono>
#include <optional>
#include <string>

#include "fake_drevik_camera/camera.h"
#include "testsupport/wait.h"

namespace fake_drevik_test {

using fake_drevik::AppHead;
using fake_drevik::Bytes;

struct Received {
    uint8_t channel = 0;
    uint8_t stream = 0;
    AppHead head;
    Bytes payload;
};

inline uint64_t le(const Bytes& b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(b.at(at + i)) << (8 * i);
    return v;
}

class CameraClient {
public:
    explicit CameraClient(const fake_drevik::Camera& camera) {
        link_.setRemote(fake_drevik::ipv4("127.0.0.1"), camera.port());
        link_.useKcp(0);
    }

    // Prelogin; true when the camera handed out its session IV.
    bool openSession() {
        link_.send(fake_drevik::encodeControl(
            "{\"operation\":\"prelogin\", \"param\":{\"sessionid\":135168}}", nullptr));
        // Media of a session before this one may still be on its way: only
        // a control text answers the prelogin.
        Bytes unit;
        std::optional<fake_drevik::Decoded> d;
        ostrel::testsupport::waitUntil(
            [&] {
                if (!link_.receive(unit, 10)) return false;
                d = fake_drevik::decode(unit, nullptr);
                if (d && d->type != 1) d.reset();
                return d.has_value();
            },
            std::chrono::milliseconds(3000), std::chrono::milliseconds(0));
        if (!d) return false;
        const std::string tag = "\"encryptionkey\":\"";
        const size_t at = d->text.find(tag);
        if (at == std::string::npos) return false;
        const size_t end = d->text.find('"', at + tag.size());
        auto iv = fake_drevik::base64Decode(d->text.substr(at + tag.size(), end - at - tag.size()));
        if (!iv || iv->size() != 16) return false;
        cipher_.key = fake_drevik::settingsPacketKey();
        std::copy(iv->begin(), iv->end(), cipher_.iv.begin());
        return true;
    }

    void request(uint32_t command, uint8_t stream = 0, uint32_t value = 0, uint64_t token = 1,
                 const Bytes& payload = {}, uint8_t channel = 0) {
        AppHead h;
        h.command = command;
        h.stream = stream;
        h.value = value;
        h.token = token;
        h.length = static_cast<uint32_t>(payload.size());
        fake_drevik::DataMessage m{channel, 16, 6, 0, h.encode()};
        m.body.insert(m.body.end(), payload.begin(), payload.end());
        link_.send(fake_drevik::encodeData(m, &cipher_));
    }

    // The next application message.
    std::optional<Received> next(int timeout_ms = 3000) {
        Bytes unit;
        std::optional<Received> got;
        ostrel::testsupport::waitUntil(
            [&] {
                if (!link_.receive(unit, 10)) return false;
                auto d = fake_drevik::decode(unit, &cipher_);
                if (!d || d->type != 2) return false;
                auto head = AppHead::decode(d->data.body);
                if (!head) return false;
                got = Received{d->data.channel, d->data.stream, *head,
                               Bytes(d->data.body.begin() + 64, d->data.body.end())};
                return true;
            },
            timeout_ms, 0);
        return got;
    }

private:
    fake_drevik::PeerLink link_;
    fake_drevik::SessionCipher cipher_;
};

}  // namespace fake_drevik_test
