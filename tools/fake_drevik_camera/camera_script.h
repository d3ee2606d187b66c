#pragma once
// What the fake camera does, settable by a test at any time.
#include <cstdint>
#include <map>
#include <vector>

namespace fake_drevik {

// How a prelogin or login is answered.
enum class Answer {
    Code,  // {"operation":..., "code":N, "msg":...} (with a key for code 0)
    NoCode,  // the answer without a "code" member
    NotJson,  // a text that is not JSON
    Ignore,  // nothing at all
};

struct LoginScript {
    Answer answer = Answer::Code;
    int code = 0;
    bool hand_out_key = true;  // "encryptionkey" with code 0
};

// The reply to one command of the application messages.
struct ReplyScript {
    bool answer = true;
    uint32_t result = 100;
    std::vector<uint8_t> payload;
    int delay_ms = 0;
    int duplicates = 0;  // extra copies of the reply
    int late_ms = -1;  // >= 0: one more copy this long after the reply
    bool forged_token = false;  // reply with a token of its own choosing
    uint64_t token = 0;  // the forged token
};

struct CameraScript {
    LoginScript prelogin;
    LoginScript login;
    bool answer_handshakes = true;
    std::map<uint32_t, ReplyScript> replies;  // by command
    ReplyScript default_reply;
};

}  // namespace fake_drevik
