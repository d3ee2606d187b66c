// The RTSP peer itself, checked with ffprobe and a raw RTSP exchange: each
// codec and law of a mount stream description, Basic and Digest with encoded "@", ":" and
// UTF-8 accounts, 401 for a wrong password, the stdin commands, and a port
// given to listen on.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "rtsp_peer_process.h"

namespace {

// RFC 3986 user information: everything but unreserved characters escaped.
std::string percentEncoded(const std::string& text) {
    // Both digits come from this table, so escapes are in upper case: "@" is 0x40 and becomes
    // "%40", and the two bytes C3 B6 of "ö" become "%C3%B6".
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters for bytes above 0x7F: as a negative char, c >> 4 would index
    // before the start of the table.
    for (const unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string withAccount(const rtsp_peer::RtspPeer& peer, const std::string& user, const std::string& password,
                        const std::string& path) {
    // Both parts are escaped before joining, because a bare ":" or "@" in them would move the
    // point where the URL splits into user, password and host.
    return "rtsp://" + percentEncoded(user) + ":" + percentEncoded(password) + "@127.0.0.1:" +
           std::to_string(peer.port()) + path;
}

// A raw RTSP connection to the peer.
class RawClient {
public:
    explicit RawClient(uint16_t port) {
        // A failed connect is only recorded, so a test checks connected() before it sends a
        // request.
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { close(fd_); }
    bool connected() const { return connected_; }
    // Sends a request and returns the reply's head ("" on a closed connection).
    std::string request(const std::string& text) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the whole test program.
        if (send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) return "";
        std::string reply;
        // The blank line that ends the head may arrive in a later read, so the whole text gathered
        // so far is searched each time. Bytes that follow the head in the same read stay in the
        // reply.
        while (reply.find("\r\n\r\n") == std::string::npos) {
            if (!readSome(reply)) return reply;
        }
        return reply;
    }
    // Waits (at most 60 s) for the peer to close the connection.
    bool closedByPeer() {
        // Data still on its way is read and dropped first, since the end of the stream only shows
        // after it.
        std::string ignored;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until)
            if (!readSome(ignored)) return true;
        return false;
    }

private:
    bool readSome(std::string& into) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) return false;
        char buf[1024];
        const ssize_t n = read(fd_, buf, sizeof buf);
        // read gives 0 at the end of the stream and -1 on an error; neither adds anything to the
        // text.
        if (n <= 0) return false;
        into.append(buf, static_cast<size_t>(n));
        return true;
    }
    int fd_ = -1;
    bool connected_ = false;
};

TEST(RtspPeer, MountStreamsServeTheirCodecSizeRateAndLaw) {
    rtsp_peer::RtspPeer peer({"none", "", "", {"/stream1=h265,640x360,25,00ff00,alaw",
                                               "/stream2=h264,320x240,15,ff0000,mulaw", "/plain"}});
    std::string why;
    ASSERT_TRUE(peer.start(&why)) << why;
    // ffprobe calls H.265 "hevc", and the mount's rate of 25 comes back as the fraction 25/1. The
    // law at the end of a mount is what adds the audio line; "/plain" names none and yields video
    // only.
    EXPECT_EQ(rtsp_peer::ffprobeStreams(peer.url("/stream1")), "hevc,video,640,360,25/1\npcm_alaw,audio,8000,1,0/0\n");
    EXPECT_EQ(rtsp_peer::ffprobeStreams(peer.url("/stream2")), "h264,video,320,240,15/1\npcm_mulaw,audio,8000,1,0/0\n");
    EXPECT_EQ(rtsp_peer::ffprobeStreams(peer.url("/plain")), "h264,video,320,240,15/1\n");
    // This path was never mounted.
    EXPECT_EQ(rtsp_peer::ffprobeStreams(peer.url("/stream3")), "");
}

// A port on 127.0.0.1 that was free a moment ago.
uint16_t freeTcpPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    // The port stays 0 from the zeroed struct, which lets the kernel choose one at bind;
    // getsockname then reads the choice back.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0;
    // The socket has to be closed before the number is used, or the peer itself would find the
    // port taken.
    close(fd);
    return bound ? ntohs(addr.sin_port) : 0;
}

TEST(RtspPeer, ListensOnTheGivenPortUnlessItIsTaken) {
    rtsp_peer::Options options;
    options.port = freeTcpPort();
    ASSERT_GT(options.port, 0);
    rtsp_peer::RtspPeer peer(options);
    std::string why;
    ASSERT_TRUE(peer.start(&why)) << why;
    EXPECT_EQ(peer.port(), options.port);
    EXPECT_EQ(rtsp_peer::ffprobeStreams(peer.url("/media/chn/1")), "h264,video,320,240,15/1\n");

    // The first peer is still in scope and holds the port, so this start has to fail.
    rtsp_peer::RtspPeer second(options);
    EXPECT_FALSE(second.start(&why));
}

// The parameter is the auth text handed to the peer's options, so each test body runs once per
// scheme.
class RtspPeerAuth : public ::testing::TestWithParam<const char*> {};

TEST_P(RtspPeerAuth, EncodedAccountsPlayAndAWrongPasswordGets401) {
    // A hex escape takes every hex digit that follows it, and here "n" and "r" end the escapes. A
    // letter from a to f in their place would be swallowed into the byte.
    const std::string user = "zh\xC4\x81ng@cam";
    const std::string password = "p@ss:w\xC3\xB6rd:";
    rtsp_peer::RtspPeer peer({GetParam(), user, password, {"/stream1"}});
    std::string why;
    ASSERT_TRUE(peer.start(&why)) << why;
    EXPECT_EQ(rtsp_peer::ffprobeCodecs(withAccount(peer, user, password, "/stream1")), "h264\n");
    // Only the final ":" is missing, which proves that a colon at the end counts as part of the
    // password.
    EXPECT_EQ(rtsp_peer::ffprobeCodecs(withAccount(peer, user, "p@ss:w\xC3\xB6rd", "/stream1")), "");

    RawClient raw(peer.port());
    ASSERT_TRUE(raw.connected());
    // "viewer:wrong" in Basic; a Digest peer asks for its own scheme.
    const std::string reply = raw.request("DESCRIBE " + peer.url("/stream1") +
                                          " RTSP/1.0\r\nCSeq: 1\r\nAuthorization: Basic dmlld2VyOndyb25n\r\n\r\n");
    // rfind with position 0 can match only at the start, so this tests the status line and not a
    // later occurrence.
    EXPECT_EQ(reply.rfind("RTSP/1.0 401", 0), 0u) << reply;
    EXPECT_NE(reply.find(std::string("WWW-Authenticate: ") + (GetParam()[0] == 'b' ? "Basic" : "Digest")),
              std::string::npos)
        << reply;
}

INSTANTIATE_TEST_SUITE_P(Forms, RtspPeerAuth, ::testing::Values("basic", "digest"));

TEST(RtspPeer, CommandsPauseResumeResizeAndDrop) {
    rtsp_peer::RtspPeer peer({"none", "", "", {"/stream1=h264,320x240,15,0000ff", "/stream2=h264,320x240,15,0000ff"}});
    std::string why;
    ASSERT_TRUE(peer.start(&why)) << why;
    // The command returns once the peer has applied it, so no sleep is needed before probing.
    ASSERT_TRUE(peer.command("pause"));
    // No media while paused: the probe runs into its one-second socket time-out.
    EXPECT_EQ(rtsp_peer::ffprobeStreams(peer.url("/stream1"), 1000000), "");
    ASSERT_TRUE(peer.command("resume"));
    EXPECT_EQ(rtsp_peer::ffprobeStreams(peer.url("/stream1")), "h264,video,320,240,15/1\n");

    ASSERT_TRUE(peer.command("size /stream2 640x360"));
    EXPECT_EQ(rtsp_peer::ffprobeStreams(peer.url("/stream2")), "h264,video,640,360,15/1\n");
    // The other mount keeps its size, so the command reached only the path it named.
    EXPECT_EQ(rtsp_peer::ffprobeStreams(peer.url("/stream1")), "h264,video,320,240,15/1\n");
    // Unknown commands are reported and change nothing.
    ASSERT_TRUE(peer.command("size /nowhere 10x10"));
    // True here means that the peer answered, not that it knew the command.
    ASSERT_TRUE(peer.command("jump"));

    RawClient raw(peer.port());
    ASSERT_TRUE(raw.connected());
    // connect can succeed while the connection still waits in the kernel's backlog. A full
    // exchange proves that the peer has accepted it, so that "drop" has something to close.
    EXPECT_EQ(raw.request("OPTIONS " + peer.url("/stream1") + " RTSP/1.0\r\nCSeq: 1\r\n\r\n").rfind("RTSP/1.0 200", 0),
              0u);
    ASSERT_TRUE(peer.command("drop"));
    EXPECT_TRUE(raw.closedByPeer());
}

}  // namespace
