// Frames over real loopback sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <thread>

#include "qerpc/packets/avpacket.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc/packets/customerpacket.h"
#include "qerpc/packets/filepacket.h"
#include "qerpc/packets/hbpacket.h"
#include "qerpc/packets/readers.h"
#include "qerpc/packets/wakeuppacket.h"
#include "test_support.h"

namespace pellwin::packets {
namespace {

using testing::RandomBytes;
using testing::RunKey;

// Adapts a TCP socket to Reader. It returns whatever recv has, often less than n, so the packet
// readers must gather a frame over several calls. A recv of 0 means that the peer has closed and
// becomes EOF; EINTR is retried because it says nothing about the stream. The descriptor stays the
// caller's to close.
class FdReader : public Reader {
public:
    explicit FdReader(int fd) : fd_(fd) {}
    Result<size_t> Read(uint8_t* buf, size_t n) override {
        for (;;) {
            ssize_t k = ::recv(fd_, buf, n, 0);
            if (k > 0) return static_cast<size_t>(k);
            if (k == 0) return Error::Eof();
            if (errno != EINTR) return Error(std::strerror(errno));
        }
    }

private:
    int fd_;
};

// Closes its descriptor at the end of the scope, also when a failed ASSERT leaves the test early.
// The -1 of a failed socket call is left alone.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Tells which port the kernel picked after a bind to port 0, so it has to be called after the
// bind. Letting the kernel choose avoids clashes with ports already in use.
uint16_t boundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A random mix of every packet kind, each with its expected read-back view.
struct Sent {
    PacketKind kind;
    Bytes payload;
    uint64_t seq;
};

// Builds one random packet and records in sent what the reader must give back. Six kinds are
// equally likely; a draw of 5 lands in the default branch.
PacketPtr makeMixed(std::mt19937& rng, const Bytes& key, Sent& sent) {
    std::uniform_int_distribution<int> pick(0, 5);
    std::uniform_int_distribution<int> len(0, 3000);
    sent.payload = RandomBytes(static_cast<size_t>(len(rng)));
    // The mask keeps 28 bits, at most 268435455, which is as much as four 7-bit groups can hold.
    sent.seq = rng() & 0xFFFFFFF;
    switch (pick(rng)) {
    case 0: {
        auto c = std::make_unique<CmdPacket>();
        c->MessageType = 4;
        c->Flag = (rng() & 1) ? 9 : 8;
        c->Key = key;
        c->AutoCrypt = true;
        c->EncType = static_cast<uint8_t>(rng() % 7);
        c->CmdSeq = sent.seq;
        c->CmdID = rng() & 0xFFFF;
        c->Payload = sent.payload;
        if (c->Flag == 9) {
            // Flag 9 goes with an extension. Its trace id is derived from the sequence number, so
            // the receiving side can work out the expected value without another field in Sent.
            c->CmdExt = std::make_shared<cmdext::QERpcExt>();
            c->CmdExt->set_traceid("t" + std::to_string(sent.seq));
        }
        sent.kind = PacketKind::Cmd;
        return c;
    }
    case 1: {
        auto a = std::make_unique<AVPacket>();
        a->MessageType = 6;
        a->Flag = 8;
        a->Key = key;
        a->AutoCrypt = true;
        a->EncType = static_cast<uint8_t>(1 + rng() % 6);
        a->AVSeq = sent.seq;
        a->Timestamp = rng();
        // Rounded down to whole 16-byte blocks and capped at 1024: a payload of 15 bytes gives 0,
        // 100 gives 96, and 3000 gives 2992 and so 1024.
        a->EncLength = (sent.payload.size() / 16) * 16 > 1024 ? 1024 : (sent.payload.size() / 16) * 16;
        a->Payload = sent.payload;
        sent.kind = PacketKind::AV;
        return a;
    }
    case 2: {
        auto f = std::make_unique<FilePacket>();
        f->MessageType = 8;
        f->Flag = 8;
        // A file packet is read back under the default key whatever key the reader gets, so it
        // must be packed with that one and not with the test's own.
        f->Key = RunKey();
        f->AutoCrypt = true;
        f->EncryptType = static_cast<uint8_t>(rng() % 7);
        f->FileID = sent.seq;
        f->Offset = rng();
        f->Payload = sent.payload;
        if (sent.payload.size() <= 16) f->EncryptType = 0;  // short chunks travel in clear
        sent.kind = PacketKind::File;
        return f;
    }
    case 3: {
        auto c = std::make_unique<CustomerPacket>();
        c->Payload = sent.payload;
        sent.kind = PacketKind::Customer;
        return c;
    }
    case 4:
        // Drops the random bytes drawn above, since a heartbeat has no payload to compare.
        sent.payload.clear();
        sent.kind = PacketKind::Heartbeat;
        return std::make_unique<HBPacket>();
    default:
        sent.payload = ToBytes("QZ");
        sent.kind = PacketKind::Wakeup;
        return std::make_unique<WakeupPacket>();
    }
}

Bytes payloadOf(QEPacket& p) {
    if (auto* c = PacketAs<CmdPacket>(&p)) return c->Payload;
    if (auto* a = PacketAs<AVPacket>(&p)) return a->Payload;
    if (auto* f = PacketAs<FilePacket>(&p)) return f->Payload;
    if (auto* c = PacketAs<CustomerPacket>(&p)) return c->Payload;
    // Gives the same fixed two bytes that makeMixed records for a wakeup, so one comparison serves
    // every kind; a heartbeat falls through to the empty result.
    if (PacketAs<WakeupPacket>(&p)) return ToBytes("QZ");
    return {};
}

TEST(Sockets, ThousandMixedFramesOverTcpInRandomPieces) {
    Fd listener{::socket(AF_INET, SOCK_STREAM, 0)};
    sockaddr_in any = loopback(0);
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(::listen(listener.fd, 1), 0);
    sockaddr_in to = loopback(boundPort(listener.fd));

    Bytes key = RandomBytes(23);
    // The fixed seed settles kinds, lengths and ciphers. The payload bytes come from RandomBytes,
    // which is not given this generator.
    std::mt19937 rng(12345);
    std::vector<Sent> sent(1000);
    Bytes stream;
    for (auto& s : sent) {
        PacketPtr p = makeMixed(rng, key, s);
        auto frame = p->Pack();
        ASSERT_TRUE(frame.ok()) << frame.error().text();
        Append(stream, frame.value());
    }

    // Writing on a second thread lets the test read at the same time, so the stream need not fit
    // into the socket buffers. The captured stream and address are complete before the thread
    // starts and are not changed while it runs.
    std::thread writer([&] {
        Fd c{::socket(AF_INET, SOCK_STREAM, 0)};
        if (::connect(c.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return;
        // Turns off the gathering of small sends, so that the pieces tend to go out as they were
        // cut.
        int one = 1;
        ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::mt19937 cut(99);
        size_t pos = 0;
        while (pos < stream.size()) {
            // Pieces of 1 to 700 bytes ignore frame borders: long frames are split, and short ones
            // may share a piece.
            size_t n = std::min<size_t>(1 + cut() % 700, stream.size() - pos);
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; SIGPIPE would end
            // the whole test program. As send may take less than n, the position moves by k.
            ssize_t k = ::send(c.fd, stream.data() + pos, n, MSG_NOSIGNAL);
            if (k <= 0) return;
            pos += static_cast<size_t>(k);
        }
    });

    Fd conn{::accept(listener.fd, nullptr, nullptr)};
    ASSERT_GE(conn.fd, 0);
    FdReader reader(conn.fd);
    for (size_t i = 0; i < sent.size(); ++i) {
        // Frames follow each other without a marker, so one miscounted length would shift all that
        // come after it. Hence the ASSERT, and the index in the message.
        auto got = ReadTCPPacketAdv(reader, true, key);
        ASSERT_TRUE(got.ok()) << i << ": " << got.error().text();
        QEPacket& p = *got.value();
        ASSERT_EQ(p.Kind(), sent[i].kind) << i;
        if (auto* a = PacketAs<AVPacket>(&p)) {
            EXPECT_EQ(a->AVSeq, sent[i].seq);
        }
        if (auto* c = PacketAs<CmdPacket>(&p)) {
            EXPECT_EQ(c->CmdSeq, sent[i].seq);
            if (c->Flag == 9) {
                EXPECT_EQ(c->GetTraceid(), "t" + std::to_string(sent[i].seq));
            }
        }
        EXPECT_EQ(payloadOf(p), sent[i].payload) << i;
    }
    // When the thread has ended, its Fd has closed the sending socket, so the read below meets the
    // end of the stream.
    writer.join();
    // The peer closed after the last frame: a clean end of stream.
    auto end = ReadTCPPacketAdv(reader, true, key);
    EXPECT_TRUE(end.error().isEof());
}

// Each recv takes one datagram and cuts off what exceeds n. A result of 0 is a valid empty
// datagram here, so unlike in FdReader it is returned as a size and not as EOF.
class UdpReader : public Reader {
public:
    explicit UdpReader(int fd) : fd_(fd) {}
    Result<size_t> Read(uint8_t* buf, size_t n) override {
        ssize_t k = ::recv(fd_, buf, n, 0);
        if (k < 0) return Error(std::strerror(errno));
        return static_cast<size_t>(k);
    }

private:
    int fd_;
};

TEST(Sockets, DatagramsOverUdp) {
    Fd rx{::socket(AF_INET, SOCK_DGRAM, 0)};
    sockaddr_in any = loopback(0);
    ASSERT_EQ(::bind(rx.fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    // Five seconds per receive: a lost datagram then fails the test instead of blocking it
    // forever.
    timeval tv{5, 0};
    ::setsockopt(rx.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in to = loopback(boundPort(rx.fd));
    Fd tx{::socket(AF_INET, SOCK_DGRAM, 0)};

    std::vector<Bytes> grams;
    HBPacket hb;
    ASSERT_TRUE(hb.SetProtocol(2).ok());
    grams.push_back(hb.Pack().value());
    for (uint64_t seq = 1; seq <= 20; ++seq) {
        CmdPacket c;
        c.MessageType = 4;
        c.Flag = 8;
        // The datagrams are read back with the plain reader, which decrypts with the default key.
        c.Key = RunKey();
        c.AutoCrypt = true;
        c.EncType = 3;
        c.CmdSeq = seq;
        c.CmdID = 101;
        // Payloads grow from 50 to 1000 bytes. The packed datagram must stay within the 1500 bytes
        // that the reader asks for, or its tail would be cut.
        c.Payload = RandomBytes(seq * 50);
        ASSERT_TRUE(c.SetProtocol(2).ok());
        grams.push_back(c.Pack().value());
        ASSERT_LE(grams.back().size(), 1500u);
    }
    for (const Bytes& g : grams)
        ASSERT_EQ(::sendto(tx.fd, g.data(), g.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(g.size()));

    UdpReader reader(rx.fd);
    auto first = ReadUDPPacket(reader);
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(first.value()->Kind(), PacketKind::Heartbeat);
    for (uint64_t seq = 1; seq <= 20; ++seq) {
        auto got = ReadUDPPacket(reader);
        ASSERT_TRUE(got.ok()) << got.error().text();
        auto* c = PacketAs<CmdPacket>(got.value());
        ASSERT_NE(c, nullptr);
        // Expects arrival in sending order, which UDP itself does not promise; the test counts on
        // loopback for it.
        EXPECT_EQ(c->CmdSeq, seq);
        EXPECT_EQ(c->Payload.size(), seq * 50);
        EXPECT_EQ(c->protoType, 2);
    }
}

}  // namespace
}  // namespace pellwin::packets
