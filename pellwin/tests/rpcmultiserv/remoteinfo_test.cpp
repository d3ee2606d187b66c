// Peer addresses split into host and port by the three helpers.
#include "micro/rpcmultiserv/remoteinfo.h"

#include <gtest/gtest.h>

namespace pellwin::rpcmultiserv {
namespace {

struct Row {
    std::string text;
    std::string host;
    int port;
    std::string error;  // empty: none
};

void check(const Result<PeerAddr>& r, const Row& row) {
    ASSERT_TRUE(r.hasValue()) << row.text;
    EXPECT_EQ(r.value().host, row.host) << row.text;
    EXPECT_EQ(r.value().port, row.port) << row.text;
    EXPECT_EQ(r.ok() ? std::string() : r.error().text(), row.error) << row.text;
}

const Row kPlain[] = {
    {"10.0.0.5:6000", "10.0.0.5", 6000, ""},
    {"10.0.0.5", "10.0.0.5", 0, "strconv.Atoi: parsing \"10.0.0.5\": invalid syntax"},
    {"[::1]:9000", "::1", 9000, ""},
    {"[fe80::1%lo]:1", "fe80::1%lo", 1, ""},
    {"localhost:80", "localhost", 80, ""},
    {"10.0.0.5:", "10.0.0.5", 0, "strconv.Atoi: parsing \"\": invalid syntax"},
    {"10.0.0.5:x1", "10.0.0.5", 0, "strconv.Atoi: parsing \"x1\": invalid syntax"},
    {"10.0.0.5:99999999999", "10.0.0.5", 0, "strconv.Atoi: parsing \"99999999999\": value out of range"},
    {"::1", "::1", 0, "strconv.Atoi: parsing \"\": invalid syntax"},
    {"[::1]", "::1", 0, "strconv.Atoi: parsing \"\": invalid syntax"},
};

TEST(RemoteInfo, QerpcAndHTTPSplitIPv4AndIPv6) {
    for (const auto& row : kPlain) {
        check(QerpcRemoteInfo(row.text), row);
        check(HTTPRemoteInfo(row.text), row);
    }
}

TEST(RemoteInfo, GrpcPeerForms) {
    const Row rows[] = {
        {"ipv4:127.0.0.1:50051", "127.0.0.1", 50051, ""},
        {"ipv6:[::1]:9000", "::1", 9000, ""},
        {"ipv6:%5B::1%5D:9000", "::1", 9000, ""},
        {"ipv6:%5bfe80::1%5d:7", "fe80::1", 7, ""},
        {"ipv4:127.0.0.1", "127.0.0.1", 0, "strconv.Atoi: parsing \"127.0.0.1\": invalid syntax"},
        // Only the IP forms name a host.
        {"unix:/run/pellwin.sock", "", 0, "[getRemoteInfo] peer unix:/run/pellwin.sock is no IP address"},
        {"127.0.0.1:5000", "", 0, "[getRemoteInfo] peer 127.0.0.1:5000 is no IP address"},
        {"vsock:3:5000", "", 0, "[getRemoteInfo] peer vsock:3:5000 is no IP address"},
    };
    for (const auto& row : rows) check(GrpcPeerInfo(row.text), row);

    auto none = GrpcRemoteInfo(nullptr);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().text(), "[getRemoteInfo] invoke FromContext() failed");
    auto empty = GrpcPeerInfo("");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().text(), "[getRemoteInfo] peer.Addr is nil");
}

}  // namespace
}  // namespace pellwin::rpcmultiserv
