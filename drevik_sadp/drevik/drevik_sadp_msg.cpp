// The search library's messages: the request helper of the configuration
// family and the handler of every received message.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "drevik_sadp_head.h"
#include "drevik_sadp_state.h"
#include "mirv_common.h"
#include "mirv_msg_userdata.h"
#include "mirv_sadp_cipher.h"
#include "mirv_sadp_defs.h"
#include "utl_log.h"
#include "utl_time.h"

namespace {

constexpr uint32_t kRequestTimeoutMs = 3000;
constexpr uint32_t kClassIgnored = 0x1000;
constexpr uint32_t kClassSearchAnswer = 0x1001;
constexpr uint32_t kClassProbe = 0x102A;
constexpr uint32_t kProbeFirst = 0x1000;
constexpr uint32_t kProbeSecond = 0x1001;
constexpr uint32_t kProbeAnswerClass = 0x102B0000;

// The peer record followed by four zero bytes, as the callbacks get it.
union PeerCopy {
    drevik_sadp_peer_s peer;
    uint8_t bytes[DREVIK_SADP_PEER_COPY_SIZE];
};
static_assert(sizeof(drevik_sadp_peer_s) == 60, "peer record layout");
static_assert(sizeof(PeerCopy) == DREVIK_SADP_PEER_COPY_SIZE, "peer copy layout");

// Decrypts an encrypted payload into `plain` (1280 bytes of room). False
// when it is too long or does not decrypt; the payload then counts as absent.
bool decryptPayload(const SadpHeadFields& h, const uint8_t* in, uint8_t* plain, uint32_t* plainLen) {
    if (h.length > MIRV_SADP_MAX_PAYLOAD) return false;
    uint8_t iv[MIRV_SADP_IV_LEN];
    if (mirv_sadp_build_iv(h.iv_seed, iv) != 0) return false;
    uint32_t cap = MIRV_SADP_MAX_PAYLOAD;
    bool ok = mirv_aes_cbc_decrypt_data(iv, in, h.length, plain, &cap) == MIRV_COM_OK;
    *plainLen = ok ? cap : 0;
    return ok;
}

void answerProbe(const drevik_sadp_peer_s* peer, uint8_t* msg, uint32_t operation) {
    const uint32_t now = static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)) & 0xffffffffu);
    sadp_head_make_answer(msg, kProbeAnswerClass | operation, now);
    drevik_sadp_send_msg(peer, msg, MIRV_SADP_HEAD_LEN);
}

}  // namespace

int _drevik_sadp_send_req_recv_rsp(const drevik_sadp_peer_s* peer, uint32_t command, uint8_t encrypt, uint32_t value,
                                   const uint8_t* payload, uint32_t len) {
    mirv_msg_userdata_s* waiter = mirv_msg_userdata_new(nullptr, nullptr, nullptr);
    if (!waiter) return DREVIK_SADP_RET_NO_SLOT;
    const uint64_t token = mirv_msg_userdata_token(waiter);

    uint8_t msg[MIRV_SADP_MAX_MSG];
    uint32_t payloadLen = 0;
    uint64_t ivSeed = 0;
    if (payload && len > 0) {
        if (!encrypt) {
            if (len > MIRV_SADP_MAX_PAYLOAD) {
                mirv_msg_userdata_free(waiter);
                return DREVIK_SADP_RET_BAD_LENGTH;
            }
            std::memcpy(msg + MIRV_SADP_HEAD_LEN, payload, len);
            payloadLen = len;
        } else {
            ivSeed = utl_get_time_ms();
            uint8_t iv[MIRV_SADP_IV_LEN];
            uint32_t room = MIRV_SADP_MAX_PAYLOAD;
            int rc = mirv_sadp_build_iv(ivSeed, iv) == 0
                         ? mirv_sadp_encrypt_data(iv, payload, len, msg + MIRV_SADP_HEAD_LEN, &room)
                         : DREVIK_SADP_RET_NOTHING_SENT;
            explicit_bzero(iv, sizeof iv);
            if (rc != MIRV_COM_OK) {
                mirv_msg_userdata_free(waiter);
                return DREVIK_SADP_RET_NOTHING_SENT;
            }
            payloadLen = room;
        }
    }
    sadp_head_init(msg, command, encrypt ? 1 : 0, value, token, ivSeed, payloadLen);

    int rc = drevik_sadp_send_msg(peer, msg, MIRV_SADP_HEAD_LEN + payloadLen);
    explicit_bzero(msg + MIRV_SADP_HEAD_LEN, payloadLen);
    if (rc != DREVIK_SADP_RET_SUCCESS) {
        mirv_msg_userdata_free(waiter);
        return rc;
    }
    rc = mirv_msg_userdata_wait_and_free(waiter, kRequestTimeoutMs);
    if (rc != DREVIK_SADP_RET_SUCCESS) {
        WYVSADP_LOG(UTL_LOG_ERROR, "sadp %p req %x recv response %d", static_cast<const void*>(peer), command, rc);
    }
    return rc;
}

void drevik_sadp_on_message(const drevik_sadp_peer_s* peer, uint8_t* msg, uint32_t len) {
    if (!peer || !sadp_head_valid(msg, len)) return;
    const SadpHeadFields h = sadp_head_fields(msg);
    SadpState& s = sadp_state();

    PeerCopy copy;
    std::memset(&copy, 0, sizeof copy);
    copy.peer = *peer;

    // The check tied the header's length to what was received, so the
    // payload lies within the message.
    uint8_t* payload = nullptr;
    uint32_t payloadLen = 0;
    uint8_t plain[MIRV_SADP_MAX_PAYLOAD];
    if (h.length > 0) {
        if (h.flags == 0) {
            payload = msg + MIRV_SADP_HEAD_LEN;
            payloadLen = h.length;
        } else if (decryptPayload(h, msg + MIRV_SADP_HEAD_LEN, plain, &payloadLen) && payloadLen > 0) {
            payload = plain;
        } else {
            payloadLen = 0;
        }
    }

    const uint32_t cls = h.command >> 16;
    const uint32_t operation = h.command & 0xffff;
    if (cls == kClassIgnored) {
        // Searches, also this library's own coming back.
    } else if (cls == kClassSearchAnswer) {
        drevik_sadp_msg_callback cb = s.msgCallback.load();
        if (cb) cb(peer, payload, payloadLen, &copy.peer);
    } else if (cls == kClassProbe) {
        drevik_activator_callback act = s.activator.load();
        if (act && (operation == kProbeFirst || operation == kProbeSecond)) {
            answerProbe(peer, msg, operation);
            if (operation == kProbeSecond && payloadLen > 0) act(peer, payload, payloadLen, &copy.peer);
        }
    } else if (h.stamp == s.stamp && h.token != 0) {
        // A reply: only to this run's requests, matched by the token's value.
        mirv_msg_userdata_signal(h.token, reinterpret_cast<const mirv_msg_head_s*>(msg), payload, payloadLen);
    }
    explicit_bzero(plain, sizeof plain);
}
