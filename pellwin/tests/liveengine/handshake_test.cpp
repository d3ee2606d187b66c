// The simple handshake from both ends, and a bad version refused.
#include "liveengine/rtmp/handshake.h"

#include <gtest/gtest.h>

namespace pellwin::liveengine::rtmp {
namespace {

TEST(Handshake, BothEndsAgree) {
    Bytes c0c1 = ClientHello();
    // C0 is the single version byte and C1 one handshake block.
    ASSERT_EQ(c0c1.size(), 1 + kHandshakeSize);
    auto s = ServerHandshake(c0c1.data(), c0c1.size());
    ASSERT_TRUE(s.ok());
    const Bytes& s0s1s2 = s.value();
    ASSERT_EQ(s0s1s2.size(), 1 + 2 * kHandshakeSize);
    EXPECT_EQ(s0s1s2[0], kVersion);
    // Offset 5 skips S0 and the four time bytes that open S1.
    EXPECT_EQ(Bytes(s0s1s2.begin() + 5, s0s1s2.begin() + 9), Bytes(4, 0)) << "S1 carries zero version bytes";
    // S2 begins after S0 and the whole of S1. C1 is compared from offset 1 because C0 is not
    // echoed.
    EXPECT_EQ(Bytes(s0s1s2.begin() + 1 + kHandshakeSize, s0s1s2.end()), Bytes(c0c1.begin() + 1, c0c1.end()))
        << "S2 echoes C1";
    auto c2 = ClientAck(s0s1s2.data(), s0s1s2.size());
    ASSERT_TRUE(c2.ok());
    EXPECT_EQ(c2.value(), Bytes(s0s1s2.begin() + 1, s0s1s2.begin() + 1 + kHandshakeSize)) << "C2 echoes S1";
}

TEST(Handshake, RefusesOtherVersionsAndShortBlocks) {
    Bytes c0c1 = ClientHello();
    // The first byte is C0, the version. The rest of the hello stays as it was, so the error text
    // must name 6.
    c0c1[0] = 6;
    auto s = ServerHandshake(c0c1.data(), c0c1.size());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text(), "rtmp: handshake version 6 not supported");
    EXPECT_FALSE(ServerHandshake(c0c1.data(), 100).ok());
    EXPECT_FALSE(ClientAck(c0c1.data(), c0c1.size()).ok());
}

}  // namespace
}  // namespace pellwin::liveengine::rtmp
