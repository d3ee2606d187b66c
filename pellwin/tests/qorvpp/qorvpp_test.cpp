#include "qorvpp/qorvpp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qorvpp/crc16.h"
#include "support/hex.h"

namespace pellwin::qorvpp {
namespace {

using qorviotpb::BaseCmd;
using qorviotpb::Iotpb;
using testsupport::H;

std::shared_ptr<Iotpb> command() {
    auto p = std::make_shared<Iotpb>();
    p->Ver = 1;
    p->Did = "d1";
    p->Seq = 5;
    p->TimeStamp = 1000;
    BaseCmd c;
    c.Cid = 30501;
    c.Ints = {1, 2};
    p->Cmds = {c};
    return p;
}

Bytes cat(Bytes a, const Bytes& b) {
    Append(a, b);
    return a;
}

const char* const kCommandHex = "04 02 64 31 00 05 E8 07 01 A5 EE 01 02 01 02 00 00 00";

// A type-4 frame of the worked command, direction 1.
Bytes commandFrame() {
    Qorvpp q;
    q.Direct = 1;
    q.CmdType = kCmdTypeIotpb;
    q.QorvIotpb = command();
    return q.Pack().value();
}

// Reader that records how far it was read.
class TrackingReader : public Reader {
public:
    explicit TrackingReader(Bytes d) : r_(data_ = std::move(d)) {}
    Result<size_t> Read(uint8_t* buf, size_t n) override { return r_.Read(buf, n); }
    size_t position() const { return r_.position(); }

private:
    Bytes data_;
    BytesReader r_;
};

TEST(Qorvpp, Crc16IsXmodem) {
    Bytes check = ToBytes("123456789");
    EXPECT_EQ(Crc16Xmodem(check.data(), check.size()), 0x31C3);
    EXPECT_EQ(Crc16Xmodem(nullptr, 0), 0);
}

TEST(Qorvpp, PackDidWorkedExample) {
    Qorvpp q;
    auto frame = q.PackDid(1, ToBytes("abc"));
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(frame.value(), H("55 AA 00 07 01 00 61 62 63 93 B8"));
    EXPECT_EQ(q.Length, 7);
    EXPECT_EQ(q.Crc16, 0x93B8);

    Qorvpp back;
    ASSERT_TRUE(back.Unpack(frame.value()).ok());
    EXPECT_EQ(back.FixHeader, H("55 AA"));
    EXPECT_EQ(back.Seq, 1);
    EXPECT_EQ(back.CmdType, 0);
    EXPECT_EQ(back.Payload, ToBytes("abc"));
    EXPECT_EQ(back.Crc16, 0x93B8);
    EXPECT_EQ(back.QorvIotpb, nullptr);

    // An attached command is ignored: PackDid sends type 0 with its payload.
    Qorvpp typed;
    typed.CmdType = kCmdTypeIotpb;
    typed.QorvIotpb = command();
    EXPECT_EQ(typed.PackDid(1, ToBytes("abc")).value(), frame.value());
}

TEST(Qorvpp, EmptyPayloadIsEightBytes) {
    Qorvpp q;
    q.Seq = 9;
    auto frame = q.Pack();
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(frame.value().size(), 8u);
    EXPECT_EQ(q.Length, 4);
    Qorvpp back;
    ASSERT_TRUE(back.Unpack(frame.value()).ok());
    EXPECT_EQ(back.Length, 4);
    EXPECT_EQ(back.Seq, 9);
    EXPECT_TRUE(back.Payload.empty());
}

TEST(Qorvpp, TypeFourCarriesAnIotpb) {
    Bytes frame = commandFrame();
    Bytes want = H("55 AA 00 16 00 84");
    Append(want, H(kCommandHex));
    ASSERT_EQ(frame.size(), want.size() + 2);
    EXPECT_EQ(Bytes(frame.begin(), frame.end() - 2), want);

    Qorvpp back;
    ASSERT_TRUE(back.Unpack(frame).ok());
    EXPECT_EQ(back.Direct, 1);
    EXPECT_EQ(back.CmdType, 4);
    ASSERT_NE(back.QorvIotpb, nullptr);
    Iotpb expected = *command();
    ASSERT_TRUE(expected.Pack().ok());
    EXPECT_EQ(*back.QorvIotpb, expected);

    // A type-4 record that has a payload sends it; its command is not looked at.
    Qorvpp withPayload;
    withPayload.CmdType = kCmdTypeIotpb;
    withPayload.Payload = H(kCommandHex);
    auto bad = std::make_shared<Iotpb>();
    bad->Ver = 99;
    withPayload.QorvIotpb = bad;
    EXPECT_TRUE(withPayload.Pack().ok());

    // A command that cannot be packed fails the frame.
    Qorvpp unpackable;
    unpackable.CmdType = kCmdTypeIotpb;
    unpackable.QorvIotpb = bad;
    auto refused = unpackable.Pack();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "iotpb: Ver 99 above 15");
}

TEST(Qorvpp, PayloadLimit) {
    Qorvpp q;
    EXPECT_TRUE(q.PackDid(0, Bytes(65531, 0x5A)).ok());
    EXPECT_EQ(q.Length, 65535);
    auto over = q.PackDid(0, Bytes(65532, 0x5A));
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().text(), "qorvpp: payload of 65532 bytes, at most 65531");
}

TEST(Qorvpp, UnpackFailures) {
    Bytes good = commandFrame();
    Bytes noChecksum(good.begin(), good.end() - 2);
    Bytes flipped = good;
    flipped.back() ^= 0x01;
    uint16_t sum = static_cast<uint16_t>(good[good.size() - 2] << 8 | good.back());
    // A payload that does not decode (did length 3, two bytes), with a wrong checksum.
    Bytes badPayload = H("55 AA 00 08 00 04 04 03 61 62 00 00");

    struct Row {
        const char* name;
        Bytes frame;
        std::string error;
    } rows[] = {
        {"nothing", H(""), "EOF"},
        {"half a marker", H("55"), "unexpected EOF"},
        {"wrong marker", H("12 34 00 04 00 00"), "fix header: 1234, not match"},
        {"no length", H("55 AA"), "EOF"},
        {"no type byte", H("55 AA 00 04 00"), "EOF"},
        {"payload cut short", H("55 AA 00 07 01 00 61"), "unexpected EOF"},
        {"type 4 without its checksum", noChecksum, "EOF"},
        {"one bit of the checksum",
         flipped,
         "body: [" + HexEncode(Bytes(good.begin(), good.end() - 2)) + "], p.Crc16: " + std::to_string(sum ^ 1) +
             ", sum: " + std::to_string(sum) + ", not match"},
        {"bad payload and bad checksum", badPayload,
         "p.QorvIotpb.Unpack(p.Payload), iotpb did: 3 bytes declared, 2 left"},
    };
    for (const Row& row : rows) {
        Qorvpp q;
        auto st = q.Unpack(row.frame);
        ASSERT_FALSE(st.ok()) << row.name;
        EXPECT_EQ(st.error().text(), row.error) << row.name;
    }

    Qorvpp decoded;
    ASSERT_FALSE(decoded.Unpack(noChecksum).ok());
    ASSERT_NE(decoded.QorvIotpb, nullptr) << "the command is decoded before the checksum is read";
    EXPECT_EQ(decoded.QorvIotpb->Did, "d1");
}

TEST(Qorvpp, LengthBelowFourIsRefusedBeforeThePayload) {
    for (uint8_t length : {0, 1, 2, 3}) {
        TrackingReader r(cat(cat(H("55 AA 00"), Bytes{length}), H("01 00 AA BB CC DD")));
        Qorvpp q;
        auto st = q.UnpackByIO(r);
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().text(), "length: " + std::to_string(length) + ", too short");
        EXPECT_EQ(r.position(), 6u) << "nothing after the type byte was read";
    }
}

TEST(Qorvpp, CheckPktCodes) {
    Bytes frame = H("55 AA 00 07 01 00 61 62 63 93 B8");
    // Code 3 (the length cannot be read) cannot happen once 7 bytes are there.
    struct Row {
        const char* name;
        Bytes buf;
        int code;
        const char* error;
    } rows[] = {
        {"whole frame", frame, 0, nullptr},
        {"frame and more", cat(frame, H("55")), 0, nullptr},
        {"six bytes", H("55 AA 00 07 01 00"), 1, "buf.Len > 7, 长度不足"},
        {"wrong marker", H("55 AB 00 07 01 00 61"), 2, "buf.FixHeader: 55ab, not match: 0x55aa"},
        {"incomplete", Bytes(frame.begin(), frame.end() - 1), 4, "buf.Len: 长度不足 11"},
    };
    Qorvpp q;
    for (const Row& row : rows) {
        auto got = q.CheckPkt(row.buf);
        ASSERT_TRUE(got.hasValue()) << row.name;
        EXPECT_EQ(got.value(), row.code) << row.name;
        EXPECT_EQ(got.ok(), row.error == nullptr) << row.name;
        if (row.error) {
            EXPECT_EQ(got.error().text(), row.error) << row.name;
        }
    }
}

TEST(Qorvpp, JsonForms) {
    Qorvpp q;
    ASSERT_TRUE(q.PackDid(1, ToBytes("abc")).ok());
    EXPECT_EQ(q.ToJson().value(),
              R"({"FixHeader":"Vao=","Length":7,"Seq":1,"Direct":0,"CmdType":0,"Payload":"YWJj","QorvIotpb":null,)"
              R"("Crc16":37816})");
    EXPECT_EQ(q.ToJsonFormat().value(), "{\n"
                                        " \"FixHeader\": \"Vao=\",\n"
                                        " \"Length\": 7,\n"
                                        " \"Seq\": 1,\n"
                                        " \"Direct\": 0,\n"
                                        " \"CmdType\": 0,\n"
                                        " \"Payload\": \"YWJj\",\n"
                                        " \"QorvIotpb\": null,\n"
                                        " \"Crc16\": 37816\n"
                                        "}");

    Qorvpp typed;
    ASSERT_TRUE(typed.Unpack(commandFrame()).ok());
    std::string json = typed.ToJson().value();
    EXPECT_NE(json.find(R"("QorvIotpb":{"func_code":1,"did":"d1","seq":5,"time_stamp":1000,"cmds":[{"cid":30501,)"),
              std::string::npos)
        << json;
    std::string pretty = typed.ToJsonFormat().value();
    EXPECT_NE(pretty.find("\n  \"func_code\": 1,\n"), std::string::npos) << pretty;

    Qorvpp nan;
    nan.QorvIotpb = std::make_shared<Iotpb>();
    BaseCmd c;
    c.Floats = {std::numeric_limits<float>::quiet_NaN()};
    nan.QorvIotpb->Cmds = {c};
    EXPECT_FALSE(nan.ToJson().ok());
    EXPECT_FALSE(nan.ToJsonFormat().ok());
}

}  // namespace
}  // namespace pellwin::qorvpp
