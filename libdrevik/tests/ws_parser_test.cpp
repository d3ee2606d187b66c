// Handshake texts, accept value and frame header writer of the WebSocket
// transport.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"
#include "streams_service/ws/ws_parser.h"
#include "system/platform_system.h"
#include "utility/base64.h"

using drevik_test::LogCapture;

namespace {

// The header value after `name`, up to the line end.
std::string headerValue(const std::string& text, const std::string& name) {
    const size_t at = text.find(name);
    if (at == std::string::npos) return {};
    const size_t begin = at + name.size();
    return text.substr(begin, text.find("\r\n", begin) - begin);
}

std::string request(const std::string& key) {
    return "GET /chat HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: " +
           key + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

int checkRequest(const std::string& text, std::string* response = nullptr, int* headlen = nullptr) {
    char resp[WPPARSER_HANDSHAKE_BUF_LEN];
    std::memset(resp, 'x', sizeof resp);
    int resplen = -1;
    int head = -1;
    const int rc = wpparser_checkhandshake_request(text.data(), static_cast<int>(text.size()), resp, &resplen, &head);
    if (rc == 0 && response) *response = std::string(resp, resplen);
    if (headlen) *headlen = head;
    return rc;
}

}  // namespace

TEST(WsParser, AcceptValueOfTheRfcExampleKey) {
    char accept[WPPARSER_ACCEPT_KEY_LEN + 1];
    ASSERT_EQ(wpparser_get_accept_key("dGhlIHNhbXBsZSBub25jZQ==", accept), 0);
    EXPECT_STREQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

    EXPECT_EQ(wpparser_get_accept_key(nullptr, accept), -1);
    EXPECT_EQ(wpparser_get_accept_key("abc", nullptr), -1);
    EXPECT_EQ(wpparser_get_accept_key(std::string(91, 'k').c_str(), accept), 0);
    EXPECT_EQ(wpparser_get_accept_key(std::string(92, 'k').c_str(), accept), -1);
}

TEST(WsParser, SampleKeyIsLoggedWithItsAcceptValue) {
    ssystem_set_log_cb(LogCapture::serviceSink);
    LogCapture::take();
    EXPECT_EQ(wpparser_test_shabase64(), 0);
    const auto lines = LogCapture::take();
    ssystem_set_log_cb(nullptr);
    EXPECT_TRUE(LogCapture::contains(lines, "base64 realSec_WebSocket_Key = dGhlIHNhbXBsZSBub25jZQ== "
                                            "Accept_WebSocket_Key = s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
}

TEST(WsParser, ClientRequestCarriesAFresh20ByteKeyAndPassesTheServerCheck) {
    char a[WPPARSER_HANDSHAKE_BUF_LEN];
    char b[WPPARSER_HANDSHAKE_BUF_LEN];
    ASSERT_EQ(wpparser_client_handshake_request(a), 0);
    ASSERT_EQ(wpparser_client_handshake_request(b), 0);
    EXPECT_EQ(wpparser_client_handshake_request(nullptr), -1);
    const std::string req(a);

    EXPECT_EQ(req.rfind("GET /chat HTTP/1.1\r\n", 0), 0u);
    for (const char* line : {"\r\nHost: localhost\r\n", "\r\nUpgrade: websocket\r\n", "\r\nConnection: Upgrade\r\n",
                             "\r\nOrigin: http://localhost\r\n", "\r\nSec-WebSocket-Protocol: chat, superchat\r\n",
                             "\r\nSec-WebSocket-Version: 13\r\n"})
        EXPECT_NE(req.find(line), std::string::npos) << line;
    EXPECT_EQ(req.substr(req.size() - 4), "\r\n\r\n");
    EXPECT_EQ(req.find("\r\n\r\n"), req.size() - 4);

    const std::string key = headerValue(req, "Sec-WebSocket-Key: ");
    ASSERT_EQ(key.size(), 28u);
    EXPECT_EQ(b64_decode(key.data(), nullptr, key.size()), 20u);
    EXPECT_NE(key, headerValue(b, "Sec-WebSocket-Key: "));

    std::string response;
    int headlen = 0;
    ASSERT_EQ(checkRequest(req, &response, &headlen), 0);
    EXPECT_EQ(headlen, static_cast<int>(req.size()));
    char accept[WPPARSER_ACCEPT_KEY_LEN + 1];
    wpparser_get_accept_key(key.c_str(), accept);
    EXPECT_EQ(response, std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                    "Connection: Upgrade\r\nSec-WebSocket-Accept: ") +
                            accept + "\r\n\r\n");

    int clienthead = 0;
    EXPECT_EQ(wpparser_client_checkhandshake_response(response.data(), static_cast<int>(response.size()), &clienthead),
              0);
    EXPECT_EQ(clienthead, static_cast<int>(response.size()));
}

TEST(WsParser, ServerCheckOfTheRequest) {
    const std::string rfcKey = "dGhlIHNhbXBsZSBub25jZQ==";
    struct Row {
        const char* name;
        std::string text;
        int rc;
    };
    const std::vector<Row> rows = {
        {"rfc example", request(rfcKey), 0},
        {"no blank line", request(rfcKey).substr(0, request(rfcKey).size() - 2), -1},
        {"no upgrade", "GET / HTTP/1.1\r\nSec-WebSocket-Key: abc\r\n\r\n", -2},
        {"upgrade in lower case", "GET / HTTP/1.1\r\nupgrade: websocket\r\nSec-WebSocket-Key: abc\r\n\r\n", -2},
        {"no key", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", -3},
        {"key without line end", "GET / HTTP/1.1\r\nUpgrade: websocket\r\n\r\nSec-WebSocket-Key: abc", -5},
        {"key of 91", request(std::string(91, 'A')), 0},
        {"key of 92", request(std::string(92, 'A')), -7},
        {"key of 200", request(std::string(200, 'A')), -7},
        {"binary key", request(std::string("\x01\xff\x00\x80", 4)), 0},
        {"empty", "", -1},
    };
    for (const auto& row : rows) {
        std::string response = "untouched";
        EXPECT_EQ(checkRequest(row.text, &response), row.rc) << row.name;
        if (row.rc != 0) {
            EXPECT_EQ(response, "untouched") << row.name;
        }
    }

    std::string response;
    int headlen = 0;
    ASSERT_EQ(checkRequest(request(rfcKey) + "\x82\x01z", &response, &headlen), 0);
    EXPECT_EQ(headlen, static_cast<int>(request(rfcKey).size()));  // the frame after the request is not counted
    EXPECT_NE(response.find("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n"), std::string::npos);

    char resp[WPPARSER_HANDSHAKE_BUF_LEN];
    int resplen = 0;
    int head = 0;
    const std::string text = request(rfcKey);
    EXPECT_EQ(wpparser_checkhandshake_request(nullptr, 10, resp, &resplen, &head), -6);
    EXPECT_EQ(wpparser_checkhandshake_request(text.data(), 10, nullptr, &resplen, &head), -6);
    EXPECT_EQ(wpparser_checkhandshake_request(text.data(), 10, resp, nullptr, &head), -6);
    EXPECT_EQ(wpparser_checkhandshake_request(text.data(), 10, resp, &resplen, nullptr), -6);
    // The length bounds every search: the text is not read past it.
    EXPECT_EQ(wpparser_checkhandshake_request(text.data(), static_cast<int>(text.size()) - 1, resp, &resplen, &head),
              -1);
}

TEST(WsParser, ClientCheckOfTheResponse) {
    struct Row {
        const char* name;
        std::string text;
        int rc;
    };
    const std::vector<Row> rows = {
        {"any accept value",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: anything\r\n\r\n",
         0},
        {"no blank line", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nSec-WebSocket-Accept: x\r\n", -1},
        {"no upgrade", "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: x\r\n\r\n", -2},
        {"no accept", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n", -3},
        {"empty", "", -1},
    };
    for (const auto& row : rows) {
        int headlen = -1;
        EXPECT_EQ(wpparser_client_checkhandshake_response(row.text.data(), static_cast<int>(row.text.size()), &headlen),
                  row.rc)
            << row.name;
        if (row.rc == 0) {
            EXPECT_EQ(headlen, static_cast<int>(row.text.size())) << row.name;
        }
    }
    EXPECT_EQ(wpparser_client_checkhandshake_response(nullptr, 0, nullptr), -1);
}

TEST(WsParser, FrameHeaderLengths) {
    struct Row {
        uint32_t len;
        std::vector<uint8_t> head;
    };
    const std::vector<Row> rows = {
        {0, {0x82, 0}},
        {125, {0x82, 125}},
        {126, {0x82, 126, 0, 126}},
        {65535, {0x82, 126, 0xFF, 0xFF}},
        {65536, {0x82, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
        {0xFFFFFFFFu, {0x82, 127, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& row : rows) {
        uint8_t head[WPPARSER_MAX_FRAME_HEAD];
        uint32_t headlen = 0;
        ASSERT_EQ(wpparser_pack_frame_head(row.len, 2, head, &headlen, 0, nullptr), 0);
        EXPECT_EQ(std::vector<uint8_t>(head, head + headlen), row.head) << row.len;
    }

    uint8_t head[WPPARSER_MAX_FRAME_HEAD];
    uint32_t headlen = 0;
    ASSERT_EQ(wpparser_pack_frame_head(3, 0x1F, head, &headlen, 0, nullptr), 0);
    EXPECT_EQ(head[0], 0x8F);  // FIN, the opcode's low four bits, bits 4-6 clear

    uint8_t key[4] = {};
    ASSERT_EQ(wpparser_pack_frame_head(300, 1, head, &headlen, 1, key), 0);
    EXPECT_EQ(headlen, 8u);
    EXPECT_EQ(head[1], 0x80 | 126);
    EXPECT_EQ(std::memcmp(head + 4, key, 4), 0);

    EXPECT_EQ(wpparser_pack_frame_head(3, 2, nullptr, &headlen, 0, nullptr), -1);
    EXPECT_EQ(wpparser_pack_frame_head(3, 2, head, nullptr, 0, nullptr), -1);
}
