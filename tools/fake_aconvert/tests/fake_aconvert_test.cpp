// The fake conversion service checked with a plain socket and literal frames.
#include "fake_aconvert.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "testsupport/wait.h"

namespace fakeaconvert {
namespace {

Bytes hex(const char* text) {
    Bytes out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

int dial(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Bytes readN(int fd, size_t n) {
    Bytes out(n);
    size_t got = 0;
    while (got < n) {
        ssize_t k = ::recv(fd, out.data() + got, n - got, 0);
        if (k <= 0) break;
        got += static_cast<size_t>(k);
    }
    out.resize(got);
    return out;
}

TEST(FakeAconvert, AnswersAnOpenRequestWithAHandle) {
    FakeAconvert fake;
    int fd = dial(fake.Path());
    ASSERT_GE(fd, 0);
    Bytes request = hex("55 AA 00 17 00 04 04 00 00 01 00 01 A5 EE 01 04 00 C0 3E 80 7D 01 00 00 00 E8 BA");
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    // Version 1 answer, number 1, command 30501 with the handle 1.
    EXPECT_EQ(readN(fd, 22), hex("55 AA 00 12 00 04 06 00 00 01 00 01 A5 EE 01 01 01 00 00 00 1A 10"));
    auto reqs = fake.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].frame, request);
    EXPECT_EQ(reqs[0].seq, 1u);
    EXPECT_EQ(reqs[0].cid, 30501);
    EXPECT_EQ(reqs[0].ints, (std::vector<int64_t>{0, 8000, 16000, 1}));
    EXPECT_EQ(reqs[0].connection, 1);
    ::close(fd);
}

TEST(FakeAconvert, TransformIsItsOwnInverseAndDependsOnTheHandle) {
    Bytes audio = hex("00 01 02 FE");
    EXPECT_EQ(FakeAconvert::Transform(0x10, audio), hex("EE 12 11 10"));
    EXPECT_EQ(FakeAconvert::Transform(0x10, FakeAconvert::Transform(0x10, audio)), audio);
    EXPECT_NE(FakeAconvert::Transform(0x11, audio), FakeAconvert::Transform(0x10, audio));
}

TEST(FakeAconvert, BadFrameEndsTheLinkAndTheLifetimeEndsTheFake) {
    FakeAconvert fake{std::chrono::seconds(3)};
    int bad = dial(fake.Path());
    ASSERT_GE(bad, 0);
    Bytes wrong = hex("55 AB 00 04 00 04 00 00");
    ASSERT_EQ(::send(bad, wrong.data(), wrong.size(), 0), 8);
    EXPECT_TRUE(readN(bad, 1).empty());  // closed without an answer
    ::close(bad);

    // Broken once the lifetime is over (or refused, when dialled after it).
    int idle = dial(fake.Path());
    if (idle >= 0) {
        EXPECT_TRUE(readN(idle, 1).empty());
        ::close(idle);
    }
    int late = -1;
    ostrel::testsupport::waitUntil(
        [&] {
            late = dial(fake.Path());
            if (late < 0) return true;
            ::close(late);
            return false;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(20));
    EXPECT_LT(late, 0);
    EXPECT_TRUE(fake.Requests().empty());
}

}  // namespace
}  // namespace fakeaconvert
