// A real TCP link for the registry tests: the connection the RPC layer
// writes on and the peer end that reads the frames back.
#pragma once

#include <gtest/gtest.h>

#include "qerpc/packets/defaultkey.h"
#include "qerpc/packets/hbpacket.h"
#include "qerpc/packets/readers.h"
#include "qetcp/pair.h"

namespace pellwin::qerpc::testing {

struct Wire {
    qetcp::testing::Pair pair = qetcp::testing::MakePair();
    RPCConnPtr conn = pair.accepted;  // where handlers write

    // The next frame at the peer end.
    packets::PacketPtr Next() {
        (void)pair.dialled()->SetReadDeadline(qetcp::Clock::now() + std::chrono::seconds(5));
        auto r = packets::ReadTCPPacket(*pair.dialled());
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
        return r.ok() ? std::move(r).value() : nullptr;
    }
    // The raw bytes of the next `n` bytes at the peer end.
    Bytes NextBytes(size_t n) { return qetcp::testing::ReadExactly(*pair.dialled(), n); }
    // True when the next frame at the peer is a marker written now, i.e.
    // nothing was written before it.
    bool NothingBefore() {
        packets::HBPacket hb;
        hb.protoType = packets::kProtoStream;
        EXPECT_TRUE(hb.Write(*conn).ok());
        auto p = Next();
        return p && p->Kind() == packets::PacketKind::Heartbeat;
    }
};

// A request as a peer would send it, under the default key.
inline packets::CmdPacket Request(uint64_t cmdID, uint64_t seq, const Bytes& payload = {}) {
    packets::CmdPacket p;
    p.protoType = packets::kProtoStream;
    p.MessageType = packets::kTypePBBin;
    p.Flag = packets::kFlagPlain;
    p.AutoCrypt = true;
    p.Key = packets::DefaultKey();
    p.CmdID = cmdID;
    p.CmdSeq = seq;
    p.EncType = 3;
    p.Payload = payload;
    return p;
}

inline Bytes Encode(const google::protobuf::Message& m) { return ToBytes(m.SerializeAsString()); }

}  // namespace pellwin::qerpc::testing
