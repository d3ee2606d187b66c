// Request texts: one golden table over every builder, then what the table
// cannot show (GBK titles, the clock, refusals that leave the buffer alone,
// fixed-size texts without terminator).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <drevik/drevik.h>

#include "core_common/wyvmessageparse.h"
#include "msgpslogcapture.h"

namespace {

// Large enough for the golden texts, yet below the 5000-character password that the refusal test
// uses to overflow it.
constexpr int kCapacity = 4096;
// Differs from the opening brace each text starts with, so a builder that wrote anything of its
// text cannot pass for one that wrote nothing.
constexpr char kFill = '\x5a';

// What a builder wrote: its result and the buffer's text.
struct Built {
    // Length of the text with its terminator on success, 0 when there is nothing to build, -1 on
    // refusal.
    int result = 0;
    std::string text;
    bool untouched = false;  // every byte still kFill
};

using Builder = std::function<int(char*, int)>;

// Hands the builder the capacity exactly as given, but allocates at least one byte. With capacity
// 0 or -5 there is then still a real byte in which a forbidden write would show.
Built run(const Builder& build, int capacity = kCapacity) {
    std::vector<char> buffer(static_cast<size_t>(capacity > 0 ? capacity : 1), kFill);
    Built b;
    b.result = build(buffer.data(), capacity);
    b.untouched = true;
    for (char c : buffer) b.untouched = b.untouched && c == kFill;
    // The search for the terminator stops at the end of the buffer, so a builder that forgot it
    // gives a wrong text and not a read out of bounds. An untouched buffer leaves the text empty.
    if (!b.untouched) b.text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return b;
}

// Wall clock fields in the process's own zone. The builders print local time, so the expected
// texts repeat these fields whatever zone the machine is set to.
QDateTime local(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Every text is filled, so that a swapped key would show. The same settings, with an overlong
// password, serve the refusal test.
WyvGB28181Para gb28181() {
    WyvGB28181Para p;
    p.enable = true;
    p.sipLocalPort = 5060;
    p.sipServerId = "34020000002000000001";
    p.sipServerDomain = "3402000000";
    p.sipServerAddr = "10.0.0.2";
    p.sipServerPort = 5061;
    p.sipUserName = "cam";
    p.sipUserId = "34020000001320000001";
    p.sipUserPwd = "secret";
    p.transStream = 1;
    p.transProtocol = 0;
    p.registerExpires = 3600;
    p.registerInterval = 60;
    p.heartbeatInterval = 30;
    p.heartbeatTimeout = 3;
    p.videoChn1Id = "34020000001310000001";
    p.lockDefault = 0;
    return p;
}

WyvNetPara network() {
    WyvNetPara p;
    p.dhcp = 0;
    p.ip = (192u << 24) | (168u << 16) | (1u << 8) | 1u;
    p.submask = 0xFFFFFF00u;
    p.gateway = (192u << 24) | (168u << 16) | (1u << 8) | 254u;
    p.dns = (8u << 24) | (8u << 16) | (8u << 8) | 8u;
    p.lockDefault = 1;
    return p;
}

WyvOSDPara osd(const char* title) {
    WyvOSDPara p;
    p.enable = 1;
    p.timeTitleEnable = 1;
    p.timePosition = 0;
    // The highest date format accepted: 6 is among the refusals. The same goes for hour format 1
    // and title position 3.
    p.dateFormat = 5;
    p.timeFormat = 1;
    p.showWeek = 0;
    p.channelTitleEnable = 1;
    p.channelTitlePosition = 3;
    // A title longer than the array is cut here, which is why the test of unterminated titles
    // fills the array itself.
    std::strncpy(p.channelTitleText, title, sizeof p.channelTitleText - 1);
    return p;
}

// The name goes into the failure trace. The expected text is compared as a whole, so the order of
// the keys and the absence of spaces count as well.
struct GoldenRow {
    const char* name;
    Builder build;
    const char* expected;
};

std::vector<GoldenRow> goldenRows() {
    using P = WyvMessageParse;
    std::vector<GoldenRow> rows;
    // Flags are tested for non-zero and printed as true or false, while the volumes go out as
    // plain numbers.
    rows.push_back({"audio, flag of 7 is true", [](char* o, int c) {
                        WyvAudioPara p{7, 50, 60, 0};
                        return P::buildAudio(p, o, c);
                    },
                    R"({"Enable":true,"InputVolume":50,"OutputVolume":60,"LockDefault":false})"});
    // Protocol 0 is written as TCP and stream 1 as Sub. The user id comes before the user name, in
    // the order of the text and not of the assignments above.
    rows.push_back({"gb28181, TCP and sub stream", [](char* o, int c) { return P::buildGB28181(gb28181(), o, c); },
                    R"({"Enable":true,"SipLocalPort":5060,"SipServerID":"34020000002000000001",)"
                    R"("SipServerDomain":"3402000000","SipServerAddr":"10.0.0.2","SipServerPort":5061,)"
                    R"("SipUserID":"34020000001320000001","SipUserName":"cam","SipUserPwd":"secret",)"
                    R"("RegisterExpires":3600,"RegisterInterval":60,"HeartbeatInterval":30,"HeartbeatTimeout":3,)"
                    R"("TransProtocol":"TCP","TransStream":"Sub","VideoChn1ID":"34020000001310000001",)"
                    R"("LockDefault":false})"});
    // Protocol 2 gives UDP and a lock value of -1 still counts as true. Settings nobody filled in
    // are printed as 0 or as empty texts, not left out.
    rows.push_back({"gb28181, UDP and main stream", [](char* o, int c) {
                        WyvGB28181Para p;
                        p.transProtocol = 2;
                        p.transStream = 0;
                        p.lockDefault = -1;
                        return P::buildGB28181(p, o, c);
                    },
                    R"({"Enable":false,"SipLocalPort":0,"SipServerID":"","SipServerDomain":"","SipServerAddr":"",)"
                    R"("SipServerPort":0,"SipUserID":"","SipUserName":"","SipUserPwd":"","RegisterExpires":0,)"
                    R"("RegisterInterval":0,"HeartbeatInterval":0,"HeartbeatTimeout":0,"TransProtocol":"UDP",)"
                    R"("TransStream":"Main","VideoChn1ID":"","LockDefault":true})"});
    // The first member is the flip flag and the second the mirror flag, the reverse of their order
    // in the text. With 1 and 0 the text says Mirror false and Flip true.
    rows.push_back({"image, format 2 is NTSC", [](char* o, int c) {
                        WyvImagePara p{1, 0, 2, 1};
                        return P::buildImage(p, o, c);
                    },
                    R"({"Mirror":false,"Flip":true,"VideoFormat":"NTSC","LockDefault":true})"});
    rows.push_back({"image, format 0 is PAL", [](char* o, int c) {
                        WyvImagePara p{0, 1, 0, 0};
                        return P::buildImage(p, o, c);
                    },
                    R"({"Mirror":true,"Flip":false,"VideoFormat":"PAL","LockDefault":false})"});
    // The -1 passes through unchanged as a number. 99 and 98 are set only to show that these two
    // members do not reach the text.
    rows.push_back({"lamp", [](char* o, int c) {
                        WyvLampPara p{2, -1, 99, 98, 1};
                        return P::buildLamp(p, o, c);
                    },
                    R"({"LampType":2,"DayNightSwitch":-1,"LockDefault":true})"});
    // The user name and the password are taken as arguments, but neither appears in this form.
    rows.push_back({"network carries the address as Address", [](char* o, int c) {
                        return P::buildNetwork("00:11:22:33:44:55", "AA:BB:CC:DD:EE:FF", "SN0001", "admin",
                                               "not-sent", network(), o, c);
                    },
                    R"({"NvrMac":"00:11:22:33:44:55","MAC":"AA:BB:CC:DD:EE:FF","SerialNo":"SN0001","DHCP":0,)"
                    R"("Address":"192.168.1.1","Submask":"255.255.255.0","GateWay":"192.168.1.254",)"
                    R"("DNS":"8.8.8.8","LockDefault":true})"});
    // The channel title is an array with a single object, while the time title is a plain object.
    // Position 0 reads Left Top, 3 reads Right Bottom, and hour format 1 reads 24.
    rows.push_back({"osd", [](char* o, int c) { return P::buildOSD(osd("Gate 1"), true, o, c); },
                    R"({"Enable":true,"TimeTitle":{"Enable":true,"Position":"Left Top","DateFormat":"DD/MM/YYYY",)"
                    R"("TimeFormat":"24","ShowWeek":false},"ChannelTitle":[{"Enable":true,)"
                    R"("Position":"Right Bottom","Text":"Gate 1"}],"LockDefault":false})"});
    // The number in the name is one below the ID and padded to three digits: ID 3 gives test_002.
    rows.push_back({"preset 16 adds with its name", [](char* o, int c) { return P::buildPtzPreset(16, 3, o, c); },
                    R"({"ID":3,"Name":"test_002"})"});
    // Deleting and calling carry the ID alone, without a name.
    rows.push_back({"preset 17 deletes", [](char* o, int c) { return P::buildPtzPreset(17, 4, o, c); },
                    R"({"ID":4})"});
    rows.push_back({"preset 18 calls", [](char* o, int c) { return P::buildPtzPreset(18, 255, o, c); },
                    R"({"ID":255})"});
    rows.push_back({"qwt", [](char* o, int c) {
                        WyvQwtPara p{1, 3, 0};
                        return P::buildQWT(p, o, c);
                    },
                    R"({"Enable":true,"IPAdaptive":3,"LockDefault":false})"});
    rows.push_back({"channel", [](char* o, int c) { return P::buildChannel(2, o, c); }, R"({"ch":2})"});
    // Language 7 is accepted but gives an empty text, unlike an index outside the table, which is
    // refused. Zone index 27 gives UTC+08:00. An empty model drops its key altogether.
    rows.push_back({"system, empty model and language 7", [](char* o, int c) {
                        WyvSystemPara p;
                        p.language = 7;
                        p.timeZone = 27;
                        return P::buildSystem(p, o, c);
                    },
                    R"({"Language":"","TimeZone":"UTC+08:00","LockDefault":false})"});
    // 33 is the highest zone index accepted, 34 being refused below. With a model set, its key
    // comes between the zone and the lock flag.
    rows.push_back({"system with model, last entries of both tables", [](char* o, int c) {
                        WyvSystemPara p;
                        p.language = 12;
                        p.timeZone = 33;
                        std::strcpy(p.deviceModel, "WV-100");
                        p.lockDefault = 1;
                        return P::buildSystem(p, o, c);
                    },
                    R"({"Language":"Turkish","TimeZone":"UTC+13:00","DeviceModel":"WV-100","LockDefault":true})"});
    rows.push_back({"system, first entries of both tables", [](char* o, int c) {
                        WyvSystemPara p;
                        p.language = 0;
                        p.timeZone = 0;
                        return P::buildSystem(p, o, c);
                    },
                    R"({"Language":"SimplifiedChinese","TimeZone":"UTC-12:00","LockDefault":false})"});
    // The reboot switch goes out as the number 1, not as true. In this text only the lock flag is
    // a boolean.
    rows.push_back({"maintenance", [](char* o, int c) {
                        WyvSystemMaintenance p{1, 7, 3, 30, 0};
                        return P::buildSystemMaintenance(p, o, c);
                    },
                    R"({"AutoReboot":1,"AutoRebootDay":7,"AutoRebootHour":3,"AutoRebootMin":30,"LockDefault":false})"});
    // The quote inside the password must be escaped, or it would end the JSON string early. The
    // expected text is a raw string, so its backslash is really part of the output.
    rows.push_back({"default user", [](char* o, int c) {
                        WyvAccountPara p;
                        std::strcpy(p.name, "admin");
                        std::strcpy(p.password, "pa\"ss");
                        p.lockDefault = 1;
                        return P::buildDefaultUser(p, o, c);
                    },
                    R"({"Name":"admin","Password":"pa\"ss","LockDefault":true})"});
    // One flag, the third member, chooses the encoder for both streams. The first two are the
    // resolutions of the main and the sub stream.
    rows.push_back({"video encoder, H.265 for both streams", [](char* o, int c) {
                        WyvVideoPara p{5, 2, 1, 0};
                        return P::buildVideoEncoder(p, o, c);
                    },
                    R"({"MainFormat":{"Video":{"Encoder":"H.265","DefaultResolution":5}},)"
                    R"("SubFormat":{"Video":{"Encoder":"H.265","DefaultResolution":2}},"LockDefault":false})"});
    rows.push_back({"video encoder, H.264", [](char* o, int c) {
                        WyvVideoPara p{1, 0, 0, 1};
                        return P::buildVideoEncoder(p, o, c);
                    },
                    R"({"MainFormat":{"Video":{"Encoder":"H.264","DefaultResolution":1}},)"
                    R"("SubFormat":{"Video":{"Encoder":"H.264","DefaultResolution":0}},"LockDefault":true})"});
    // The first member picks which stream's object is written, and the other stream is left out
    // entirely. NoSave is printed as a number.
    rows.push_back({"video quality, main stream", [](char* o, int c) {
                        WyvVideoQualityHigh p{0, 1, 25, 4096};
                        return P::buildVideoQualityHigh(p, o, c);
                    },
                    R"({"MainFormat":{"Video":{"Framerate":25,"Bitrate":4096}},"NoSave":1})"});
    rows.push_back({"video quality, sub stream", [](char* o, int c) {
                        WyvVideoQualityHigh p{1, 0, 15, 512};
                        return P::buildVideoQualityHigh(p, o, c);
                    },
                    R"({"SubFormat":{"Video":{"Framerate":15,"Bitrate":512}},"NoSave":0})"});
    // Stream and LensID are fixed at 0, since the parameters hold nothing but the two times.
    rows.push_back({"playback download", [](char* o, int c) {
                        VodDownloadPara p{local(2024, 5, 6, 7, 8, 9), local(2024, 5, 6, 23, 59, 59)};
                        return P::buildVodDownload(p, o, c);
                    },
                    R"({"Stream":0,"LensID":0,"BeginTime":"20240506T070809","EndTime":"20240506T235959"})"});
    // The leading 9 does not reach the text: the day builder writes query type 0 by itself. A page
    // size of 0 leaves the key out.
    rows.push_back({"day query without page size", [](char* o, int c) {
                        VodQueryDay p{9, local(2024, 1, 2, 0, 0, 0), local(2024, 1, 2, 23, 59, 59), 0};
                        return P::buildVodQueryDay(p, o, c);
                    },
                    R"({"QueryType":0,"BeginTime":"20240102T000000","EndTime":"20240102T235959"})"});
    rows.push_back({"day query with page size", [](char* o, int c) {
                        VodQueryDay p{9, local(2024, 1, 2, 0, 0, 0), local(2024, 1, 2, 12, 0, 0), 50};
                        return P::buildVodQueryDay(p, o, c);
                    },
                    R"({"QueryType":0,"BeginTime":"20240102T000000","EndTime":"20240102T120000","PageSize":50})"});
    // Year and month become one number, year * 100 + month: 2023 * 100 + 12 = 202312.
    rows.push_back({"month query, December 2023", [](char* o, int c) {
                        VodQueryMonth p{1, 2023, 12};
                        return P::buildVodQueryMonth(p, o, c);
                    },
                    R"({"QueryType":1,"Month":202312})"});
    rows.push_back({"seek", [](char* o, int c) { return P::buildVodSeek(local(2023, 12, 31, 1, 2, 3), o, c); },
                    R"({"SeekTime":"20231231T010203"})"});
    // The same moment as in the row above, handed over in UTC. Printing its fields without
    // converting them first would shift the text in any zone away from UTC.
    rows.push_back({"seek, a UTC value goes out in local time", [](char* o, int c) {
                        return P::buildVodSeek(local(2023, 12, 31, 1, 2, 3).toUTC(), o, c);
                    },
                    R"({"SeekTime":"20231231T010203"})"});
    // A negative speed is passed on with its sign.
    rows.push_back({"speed", [](char* o, int c) { return P::buildVodSpeed(-2, o, c); }, R"({"Speed":-2})"});
    // The members are begin, end and seek time, in that order. Three different times make a mix-up
    // visible.
    rows.push_back({"playback start", [](char* o, int c) {
                        VodStartPara p{local(2024, 2, 29, 8, 0, 0), local(2024, 2, 29, 9, 30, 0),
                                       local(2024, 2, 29, 8, 15, 45)};
                        return P::buildVodStart(p, o, c);
                    },
                    R"({"Stream":0,"LensID":0,"BeginTime":"20240229T080000","EndTime":"20240229T093000",)"
                    R"("SeekTime":"20240229T081545"})"});
    return rows;
}

TEST(WyvMessageBuild, GoldenTexts) {
    for (const GoldenRow& row : goldenRows()) {
        SCOPED_TRACE(row.name);
        const Built b = run(row.build);
        EXPECT_EQ(b.text, row.expected);
        // The result counts the terminator, so the 8 characters of {"ch":2} give 9.
        EXPECT_EQ(b.result, static_cast<int>(std::strlen(row.expected)) + 1);
    }
}

// Both ends of the 32-bit range must come out digit for digit, with no exponent and no rounding.
TEST(WyvMessageBuild, ExtremeNumbersPrintAsIntegers) {
    const Built b = run([](char* o, int c) {
        WyvAudioPara p{0, INT32_MAX, INT32_MIN, 0};
        return WyvMessageParse::buildAudio(p, o, c);
    });
    EXPECT_EQ(b.text, R"({"Enable":false,"InputVolume":2147483647,"OutputVolume":-2147483648,"LockDefault":false})");
}

// 15 and 19 lie just outside the preset commands 16 to 18. The result is 0 and not -1, so a caller
// can tell a command without a text from a refused one.
TEST(WyvMessageBuild, PresetOfOtherCommandBuildsNothing) {
    for (int command : {0, 5, 15, 19, -1}) {
        SCOPED_TRACE(command);
        const Built b = run([command](char* o, int c) { return WyvMessageParse::buildPtzPreset(command, 3, o, c); });
        EXPECT_EQ(b.result, 0);
        EXPECT_TRUE(b.untouched);
    }
}

TEST(WyvMessageBuild, NetworkAddressesPrintFirstOctetFirst) {
    WyvNetPara p = network();
    // Zero and all ones are printed like other addresses, neither left out nor refused. The DNS
    // value has a 0 and a 255 in the middle, so 0x0A00FF01 must read 10.0.255.1.
    p.ip = 0x01020304u;
    p.submask = 0;
    p.gateway = 0xFFFFFFFFu;
    p.dns = 0x0A00FF01u;
    const Built b = run([&p](char* o, int c) { return WyvMessageParse::buildNetwork("", "", "", "", "", p, o, c); });
    EXPECT_NE(b.text.find(R"("Address":"1.2.3.4","Submask":"0.0.0.0","GateWay":"255.255.255.255",)"
                          R"("DNS":"10.0.255.1")"),
              std::string::npos)
        << b.text;
}

// The search library's form carries the address under "IP" and the password
// encrypted with its IV; both decrypt back to the password.
TEST(WyvMessageBuild, NetworkWithCredentials) {
    const Built b = run([](char* o, int c) {
        return WyvMessageParse::buildNetwork2("00:11:22:33:44:55", "AA:BB:CC:DD:EE:FF", "SN0001", "admin",
                                              "Secret#2024", network(), o, c);
    });
    EXPECT_EQ(b.result, static_cast<int>(b.text.size()) + 1);
    // Anchored at both ends, so an extra key would fail. The cipher and the IV are captured and
    // not compared with fixed texts: decrypting them below is the real check.
    const QRegularExpression form(
        R"re(^\{"NvrMac":"00:11:22:33:44:55","MAC":"AA:BB:CC:DD:EE:FF","SerialNo":"SN0001","Username":"admin",)re"
        R"re("Password":"([A-Za-z0-9+/=]+)","EncryptKey":"([A-Za-z0-9+/=]+)","DHCP":0,"IP":"192\.168\.1\.1",)re"
        R"re("Submask":"255\.255\.255\.0","GateWay":"192\.168\.1\.254","DNS":"8\.8\.8\.8","LockDefault":true\}$)re");
    const QRegularExpressionMatch m = form.match(QString::fromStdString(b.text));
    ASSERT_TRUE(m.hasMatch()) << b.text;
    const QByteArray cipher = m.captured(1).toLatin1();
    const QByteArray iv = m.captured(2).toLatin1();
    // 24 base64 characters are what 16 bytes take with padding, for the encrypted password as well
    // as for the IV.
    EXPECT_EQ(cipher.size(), 24);
    EXPECT_EQ(iv.size(), 24);
    char plain[MIRV_PASSWORD_PLAIN_SIZE] = {};
    // The IV is passed in its base64 form, just as it stands in the text, so a receiver needs
    // nothing beyond the two captured values.
    ASSERT_EQ(mirv_decrypt_password(cipher.constData(), plain, iv.constData()), MIRV_RET_SUCCESS);
    EXPECT_STREQ(plain, "Secret#2024");

    // The Tolvan form of the same settings: "Address", and no credentials.
    const Built tolvan = run([](char* o, int c) {
        return WyvMessageParse::buildNetwork("00:11:22:33:44:55", "AA:BB:CC:DD:EE:FF", "SN0001", "admin",
                                             "Secret#2024", network(), o, c);
    });
    EXPECT_EQ(tolvan.text.find("Secret"), std::string::npos);
    // Searched with its quotes, so that the key itself is meant and not two letters inside another
    // word.
    EXPECT_EQ(tolvan.text.find("\"IP\""), std::string::npos);
    EXPECT_NE(tolvan.text.find("\"Address\":\"192.168.1.1\""), std::string::npos);
}

// Encryption can fail after the other arguments were accepted, and then nothing may have been
// written. The code in the log is the one expected for the cause: 255 for the overlong password,
// 111 for the empty one.
TEST(WyvMessageBuild, NetworkWithUnencryptablePassword) {
    const struct {
        const char* name;
        std::string password;
        int code;
    } rows[] = {{"63 characters", std::string(63, 'p'), 255}, {"empty", "", 111}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Has to exist before the builder runs, and is new for each row so that the errors do not
        // add up.
        MsgpsLogCapture log;
        const Built b = run([&row](char* o, int c) {
            return WyvMessageParse::buildNetwork2("", "m", "s", "admin", row.password.c_str(), network(), o, c);
        });
        EXPECT_EQ(b.result, -1);
        EXPECT_TRUE(b.untouched);
        // The whole list is compared, so a second error message would fail the test too.
        EXPECT_EQ(log.errors(), QStringList{QStringLiteral("encrypt password err %1").arg(row.code)});
    }
    // 62 characters still fit.
    const Built longest = run([](char* o, int c) {
        // The temporary string lives until the call to run returns, so the pointer stays valid
        // while the builder reads it. 62 is the longest password accepted, one below the refused
        // 63.
        return WyvMessageParse::buildNetwork2("", "m", "s", "admin", std::string(62, 'p').c_str(), network(), o, c);
    });
    EXPECT_GT(longest.result, 0);
}

// Index out of range, a text too long for the buffer, a month number that
// does not fit: -1, and not one byte of the buffer written.
TEST(WyvMessageBuild, RefusalsLeaveTheBufferUntouched) {
    using P = WyvMessageParse;
    struct Row {
        const char* name;
        Builder build;
        int capacity;
    };
    // Makes a builder from settings that are valid except for the one field the row spoils, so the
    // refusal can have no other cause. The change is captured by value because the builder runs
    // long after this call has returned.
    const auto osdWith = [](auto change) {
        return [change](char* o, int c) {
            WyvOSDPara p = osd("x");
            change(p);
            return P::buildOSD(p, true, o, c);
        };
    };
    // The rows spoil one index and leave the other at 0, which is valid. Both numbers are copied
    // into the builder, as they would be gone by the time it runs.
    const auto systemWith = [](int language, int timeZone) {
        return [language, timeZone](char* o, int c) {
            WyvSystemPara p;
            p.language = language;
            p.timeZone = timeZone;
            return P::buildSystem(p, o, c);
        };
    };
    // The position, format and time zone rows try the first value past the end of their range:
    // positions stop at 3, date formats at 5, hour formats at 1 and zones at 33. The negative rows
    // guard against a check of the upper end alone.
    const std::vector<Row> rows = {
        {"time position 4", osdWith([](WyvOSDPara& p) { p.timePosition = 4; }), kCapacity},
        {"time position -1", osdWith([](WyvOSDPara& p) { p.timePosition = -1; }), kCapacity},
        {"date format 6", osdWith([](WyvOSDPara& p) { p.dateFormat = 6; }), kCapacity},
        {"hour format 2", osdWith([](WyvOSDPara& p) { p.timeFormat = 2; }), kCapacity},
        {"title position 4", osdWith([](WyvOSDPara& p) { p.channelTitlePosition = 4; }), kCapacity},
        {"language 14", systemWith(14, 0), kCapacity},
        {"language -1", systemWith(-1, 0), kCapacity},
        {"time zone 34", systemWith(0, 34), kCapacity},
        {"time zone INT_MIN", systemWith(0, INT32_MIN), kCapacity},
        {"gb28181 beyond 4096 bytes",
         [](char* o, int c) {
             WyvGB28181Para p = gb28181();
             // The password alone is longer than the buffer, so the refusal does not depend on the
             // size of the other fields.
             p.sipUserPwd = QString(5000, QLatin1Char('p'));
             return P::buildGB28181(p, o, c);
         },
         kCapacity},
        {"one byte short for the terminator", [](char* o, int c) { return P::buildChannel(2, o, c); }, 8},
        {"capacity 0", [](char* o, int c) { return P::buildChannel(2, o, c); }, 0},
        {"capacity negative", [](char* o, int c) { return P::buildChannel(2, o, c); }, -5},
        {"month number beyond 32 bits",
         [](char* o, int c) {
             // 30000000 * 100 + 1 is 3000000001, above the signed 32-bit limit of 2147483647. It
             // must be refused, not wrapped into a negative month.
             VodQueryMonth p{1, 30000000, 1};
             return P::buildVodQueryMonth(p, o, c);
         },
         kCapacity},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Built b = run(row.build, row.capacity);
        EXPECT_EQ(b.result, -1);
        // A text cut to fit would fail here: the builder has to know the full length before it
        // writes the first byte.
        EXPECT_TRUE(b.untouched);
    }
    // The exact fit is accepted: {"ch":2} is 8 bytes, 9 with its terminator.
    const Built fit = run([](char* o, int c) { return P::buildChannel(2, o, c); }, 9);
    EXPECT_EQ(fit.result, 9);
    EXPECT_EQ(fit.text, R"({"ch":2})");
}

TEST(WyvMessageBuild, OsdTitleAsUtf8OrGbk) {
    // Two characters of three bytes each, written as escapes so that the test does not depend on
    // the encoding of the source file.
    const char* chinese = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8
    const Built utf8 = run([&](char* o, int c) { return WyvMessageParse::buildOSD(osd(chinese), true, o, c); });
    EXPECT_NE(utf8.text.find(std::string("\"Text\":\"") + chinese + "\""), std::string::npos) << utf8.text;
    const Built gbk = run([&](char* o, int c) { return WyvMessageParse::buildOSD(osd(chinese), false, o, c); });
    // The same two characters in GBK, two bytes each. The text is then no longer valid UTF-8, so
    // it is compared as raw bytes.
    EXPECT_NE(gbk.text.find("\"Text\":\"\xD6\xD0\xCE\xC4\""), std::string::npos) << gbk.text;
    // 4 bytes of title in place of 6. The result counts bytes, not characters.
    EXPECT_EQ(gbk.result, utf8.result - 2);  // two bytes per character instead of three
}

// Fixed-size texts that fill their array without a terminator are read to
// the end of the array and no further: the member behind each is set to
// bytes that would show in the text.
TEST(WyvMessageBuild, FixedTextsWithoutTerminatorStayInTheirArrays) {
    WyvSystemPara system;
    std::memset(system.deviceModel, 'M', sizeof system.deviceModel);
    // Four bytes of the letter A, the same in either byte order. A read past the model would add
    // them to its text, while as a flag the value simply counts as true.
    system.lockDefault = 0x41414141;
    const Built s = run([&](char* o, int c) { return WyvMessageParse::buildSystem(system, o, c); });
    // The closing quote right after the 32nd letter proves that the read stopped at the end of the
    // array.
    EXPECT_NE(s.text.find("\"DeviceModel\":\"" + std::string(32, 'M') + "\",\"LockDefault\":true"),
              std::string::npos)
        << s.text;

    // Two arrays lie one behind the other here, so a name read too far would pick up letters of
    // the password. The name holds 32 bytes and the password 40.
    WyvAccountPara account;
    std::memset(account.name, 'N', sizeof account.name);
    std::memset(account.password, 'P', sizeof account.password);
    account.lockDefault = 0x41414141;
    const Built a = run([&](char* o, int c) { return WyvMessageParse::buildDefaultUser(account, o, c); });
    EXPECT_EQ(a.text, "{\"Name\":\"" + std::string(32, 'N') + "\",\"Password\":\"" + std::string(40, 'P') +
                          "\",\"LockDefault\":true}");

    WyvOSDPara title = osd("");
    std::memset(title.channelTitleText, 'T', sizeof title.channelTitleText);
    title.lockDefault = 0x41414141;
    const Built t = run([&](char* o, int c) { return WyvMessageParse::buildOSD(title, true, o, c); });
    // All 64 bytes of the title are used: a title that fills its array loses no character to a
    // terminator.
    EXPECT_NE(t.text.find("\"Text\":\"" + std::string(64, 'T') + "\"}]"), std::string::npos) << t.text;
}

// Sets a zone for the lifetime of the object and restores the previous one.
class ScopedZone {
public:
    // The old value is copied into a string, because the pointer from getenv may no longer be
    // valid after setenv. The environment belongs to the whole process, so no other thread should
    // use it meanwhile.
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            hadOld_ = true;
            old_ = old;
        }
        setenv("TZ", zone, 1);
        // Makes the C library read the variable again, as changing it alone need not reach a zone
        // already loaded.
        tzset();
    }
    ~ScopedZone() {
        // A variable that was not set is removed again and not set to an empty text, since an
        // empty TZ does not mean the same as none.
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

TEST(WyvMessageBuild, DateTimeIsLocalClockAndSameMomentInUtc) {
    // POSIX zone texts count westward, hence the minus for a zone in the east. Without daylight
    // saving the offset stays at eight hours on whatever day the test runs.
    const ScopedZone zone("XYZ-8");  // eight hours east of UTC, no zone database needed
    // The time in the text must lie between this reading and the one taken after the build, so no
    // fixed clock is needed.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const Built b = run([](char* o, int c) { return WyvMessageParse::buildDateTime(o, c); });
    const QDateTime after = QDateTime::currentDateTimeUtc();
    ASSERT_GT(b.result, 0);
    EXPECT_EQ(b.result, static_cast<int>(b.text.size()) + 1);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test of the prefix.
    ASSERT_EQ(b.text.rfind(R"({"DateTime":")", 0), 0u) << b.text;

    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(b.text)).object();
    ASSERT_EQ(json.keys().size(), 3);
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QString localText = json.value("DateTime").toString();
    const QString utcText = json.value("UTCDateTime").toString();
    const QString msText = json.value("UTCDateTimeMS").toString();
    // Neither text names its zone, so both are parsed as local fields. Their distance is then
    // simply the offset between the two clocks.
    const QDateTime localFields = QDateTime::fromString(localText, fmt);
    const QDateTime utcFields = QDateTime::fromString(utcText, fmt);
    ASSERT_TRUE(localFields.isValid()) << localText.toStdString();
    ASSERT_TRUE(utcFields.isValid()) << utcText.toStdString();
    // East of UTC the local clock is ahead, so the distance is positive: 28800 seconds.
    EXPECT_EQ(utcFields.secsTo(localFields), 8 * 3600);

    // 19 characters of date and time, a dot and three digits of milliseconds.
    ASSERT_EQ(msText.size(), 23) << msText.toStdString();
    // Both UTC texts must come from one reading of the clock. Two readings could fall on either
    // side of a full second and differ.
    EXPECT_EQ(msText.left(19), utcText);
    QDateTime utcMs = QDateTime::fromString(msText, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Relabels the parsed fields as UTC without moving them. A conversion would take them for
    // local time and shift them by eight hours.
    utcMs.setTimeSpec(Qt::UTC);
    ASSERT_TRUE(utcMs.isValid()) << msText.toStdString();
    EXPECT_GE(utcMs.toMSecsSinceEpoch(), before.toMSecsSinceEpoch());
    EXPECT_LE(utcMs.toMSecsSinceEpoch(), after.toMSecsSinceEpoch());
}

}  // namespace
