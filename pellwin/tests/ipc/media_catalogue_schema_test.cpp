// Live media, channel, recording, catalogue and transfer commands: golden
// wire (also read by protoc --decode_raw), unused numbers and kept bytes,
// empty messages, and the plain JSON the wrappers rely on.
#include <gtest/gtest.h>

#include <functional>

#include "AudioPlay.pb.h"
#include "AudioPause.pb.h"
#include "ChanState.pb.h"
#include "DirList.pb.h"
#include "FileAdd.pb.h"
#include "FileAttrSet.pb.h"
#include "FileDel.pb.h"
#include "FileRecvRate.pb.h"
#include "FileStart.pb.h"
#include "FileThumList.pb.h"
#include "HistoryDayList.pb.h"
#include "HistoryDel.pb.h"
#include "Screenshot.pb.h"
#include "TalkbackPause.pb.h"
#include "TalkbackPlay.pb.h"
#include "VideoChanChange.pb.h"
#include "VideoPause.pb.h"
#include "VideoPlay.pb.h"
#include "VideoQosSet.pb.h"
#include "base/ipc/media_format.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/wire.h"
#include "qerpc/packets/avpacket.h"
#include "golden_wire.h"
#include "support/hex.h"

namespace pellwin::ipc {
namespace {

using testsupport::H;
using testsupport::HexOf;

using testing::Decoded;
using testing::Reencoded;
using testing::Wire;

TEST(MediaCatalogueWire, GoldenBytes) {
    DirList::DirList entry;
    entry.set_file_id(1);
    entry.set_thum_fid(2);
    testing::ExpectGolden({
        {"VideoChanChange.Req", Wire<VideoChanChange::Req>([](auto& m) {
             for (int c : {1, 2, 3}) m.add_channel(c);
         }),
         "0a 03 01 02 03", "1: \"\\001\\002\\003\"\n"},
        {"DirList.Req", Wire<DirList::Req>([](auto& m) {
             m.set_page(1);
             m.set_page_size(50);
             m.add_filter_ftype(1);
             m.add_filter_ftype(2);
         }),
         "28 01 30 32 3a 02 01 02", "5: 1\n6: 50\n7: \"\\001\\002\"\n"},
        {"DirList entry", entry.SerializeAsString(), "58 01 60 02", "11: 1\n12: 2\n"},
        {"FileAdd.Req", Wire<FileAdd::Req>([](auto& m) { m.set_file_body("x"); }), "52 01 78", "10: \"x\"\n"},
        {"FileDel.Req", Wire<FileDel::Req>([](auto& m) {
             for (uint64_t id : {1, 2, 300}) m.add_file_id(id);
         }),
         "12 04 01 02 ac 02", "2: \"\\001\\002\\254\\002\"\n"},
        {"FileStart.Req", Wire<FileStart::Req>([](auto& m) { m.set_file_id(7); }), "10 07", "2: 7\n"},
        {"FileRecvRate.Req", Wire<FileRecvRate::Req>([](auto& m) {
             m.set_file_id(7);
             m.set_recv_size(1048576);
         }),
         "08 07 10 80 80 40", "1: 7\n2: 1048576\n"},
        {"FileAttrSet.Req", Wire<FileAttrSet::Req>([](auto& m) {
             m.add_file_ids(5);
             m.set_attr(1);
         }),
         "12 01 05 18 01", "2: \"\\005\"\n3: 1\n"},
        {"HistoryDel.Req", Wire<HistoryDel::Req>([](auto& m) { m.add_file_id(9); }), "22 01 09", "4: \"\\t\"\n"},
        {"HistoryDayList.Req", Wire<HistoryDayList::Req>([](auto& m) { m.add_history_type(3); }), "4a 01 03",
         "9: \"\\003\"\n"},
    });
}

TEST(MediaCatalogueWire, UnpackedListsReadLikePackedOnes) {
    auto render = Decoded<VideoChanChange::Resp>("08 01 08 02 08 03");
    ASSERT_EQ(render.render_size(), 3);
    EXPECT_EQ(render.render(2), 3);
    EXPECT_EQ(HexOf(render.SerializeAsString()), "0a 03 01 02 03");
    auto del = Decoded<FileDel::Req>("10 01 10 02 10 ac 02");
    ASSERT_EQ(del.file_id_size(), 3);
    EXPECT_EQ(del.file_id(2), 300u);
    EXPECT_EQ(HexOf(del.SerializeAsString()), "12 04 01 02 ac 02");
}

TEST(MediaCatalogueWire, VideoPlayRequestForms) {
    // The factory form: channel 0, quality 0, no format.
    EXPECT_EQ(VideoPlay::Req().ByteSizeLong(), 0u);
    VideoPlay::Req req;
    req.set_qos(1);
    req.set_format(mediaformat::kH265);
    EXPECT_EQ(HexOf(req.SerializeAsString()), "10 01 28 02");  // no field 3
    EXPECT_EQ(Decoded<VideoPlay::Req>("18 04").speed(), 4);
    // Field 4 is unused here; a peer's value survives a round trip.
    EXPECT_EQ(Reencoded<VideoPlay::Req>("08 01 20 09"), "08 01 20 09");
}

TEST(MediaCatalogueWire, UnusedResponseNumbersAreKept) {
    const char* const withTwoToFour = "08 01 10 02 18 03 20 04 28 05";
    EXPECT_EQ(Decoded<VideoPlay::Resp>(withTwoToFour).qos(), 5);
    EXPECT_EQ(Decoded<AudioPlay::Resp>(withTwoToFour).codec(), 5);
    EXPECT_EQ(Decoded<TalkbackPlay::Resp>(withTwoToFour).codec(), 5);
    // Known fields first, then the kept ones in the order they came.
    for (const std::string& got : {Reencoded<VideoPlay::Resp>(withTwoToFour), Reencoded<AudioPlay::Resp>(withTwoToFour),
                                   Reencoded<TalkbackPlay::Resp>(withTwoToFour)})
        EXPECT_EQ(got, "08 01 28 05 10 02 18 03 20 04");
}

TEST(MediaCatalogueWire, RecordingRecordsFollowFieldNumbers) {
    HistoryDayList::HistoryInfo info;
    info.set_channel(1);
    info.set_start_time(20240315134501250);
    EXPECT_EQ(HexOf(info.SerializeAsString()).substr(0, 2), "08");  // start_time, field 1, first
    HistoryDayList::HistoryTimeRange span;
    span.set_channel(2);
    span.set_start_time(5);
    EXPECT_EQ(HexOf(span.SerializeAsString()), "08 05 18 02");
    // Either order decodes.
    EXPECT_EQ(Decoded<HistoryDayList::HistoryTimeRange>("18 02 08 05").SerializeAsString(), span.SerializeAsString());
    auto back = Decoded<HistoryDayList::HistoryInfo>(HexOf(info.SerializeAsString()));
    EXPECT_EQ(back.start_time(), 20240315134501250);
    EXPECT_EQ(back.channel(), 1);
    // JSON follows the declaration order: channel first.
    EXPECT_EQ(pbjson::ToJson(info).value(), R"({"channel":1,"start_time":20240315134501250})");
    HistoryDayList::HistoryInfo fromJson;
    ASSERT_TRUE(pbjson::FromJson(R"({"start_time":20240315134501250})", fromJson).ok());
    EXPECT_EQ(fromJson.start_time(), 20240315134501250);
}

TEST(MediaCatalogueWire, EmptyMessagesAreZeroBytesAndKeepWhatArrives) {
    const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> empties = {
        {"ChanState.Req", Reencoded<ChanState::Req>},
        {"ChanState.Resp", Reencoded<ChanState::Resp>},
        {"VideoPause.Resp", Reencoded<VideoPause::Resp>},
        {"VideoQosSet.Resp", Reencoded<VideoQosSet::Resp>},
        {"AudioPause.Resp", Reencoded<AudioPause::Resp>},
        {"TalkbackPause.Resp", Reencoded<TalkbackPause::Resp>},
        {"DirList.Resp", Reencoded<DirList::Resp>},
        {"FileRecvRate.Resp", Reencoded<FileRecvRate::Resp>},
    };
    for (const auto& [name, roundTrip] : empties) {
        SCOPED_TRACE(name);
        EXPECT_EQ(roundTrip(""), "");
        EXPECT_EQ(roundTrip("78 05 a2 06 01 7a"), "78 05 a2 06 01 7a");  // fields 15 and 100
    }
    EXPECT_EQ(ChanState::Resp().ByteSizeLong(), 0u);
    EXPECT_EQ(DirList::Resp().ByteSizeLong(), 0u);  // total 0
}

TEST(MediaCataloguePlainJson, TheFormsTheWrappersRelyOn) {
    ChanState::Resp chans;
    chans.add_chans()->set_state(3);
    chans.add_chans();  // channel 0, state 0: kept, written {}
    EXPECT_EQ(pbjson::ToJson(chans).value(), R"({"chans":[{"state":3},{}]})");
    ChanState::Resp back;
    ASSERT_TRUE(pbjson::FromJson(R"({"chans":[{"channel":1,"state":2},{}]})", back).ok());
    ASSERT_EQ(back.chans_size(), 2);
    EXPECT_EQ(back.chans(1).ByteSizeLong(), 0u);

    VideoChanChange::Resp render;
    render.add_render(0);
    render.add_render(1);
    EXPECT_EQ(pbjson::ToJson(render).value(), R"({"render":[0,1]})");

    DirList::Resp list;
    list.set_total(1);
    auto* e = list.add_lists();
    e->set_name("a.mp4");
    e->set_last_timesec(1700000000);
    e->set_file_id(9007199254740993u);  // above 2^53
    e->set_thum_fid(18446744073709551615u);
    const std::string listJson = pbjson::ToJson(list).value();
    EXPECT_EQ(listJson,
              R"({"total":1,"lists":[{"name":"a.mp4","last_timesec":1700000000,"file_id":9007199254740993,)"
              R"("thum_fid":18446744073709551615}]})");
    DirList::Resp listBack;
    ASSERT_TRUE(pbjson::FromJson(listJson, listBack).ok());
    EXPECT_EQ(listBack.lists(0).file_id(), 9007199254740993u);
    EXPECT_EQ(listBack.lists(0).thum_fid(), 18446744073709551615u);

    DirList::Req dir;
    dir.set_dir_path("/rec");
    dir.add_filter_attr(1);
    EXPECT_EQ(pbjson::ToJson(dir).value(), R"({"dir_path":"/rec","filter_attr":[1]})");
    FileAdd::Req add;
    add.set_dir_path("/d");
    add.set_file_id(3);
    add.set_file_body("hi");
    EXPECT_EQ(pbjson::ToJson(add).value(), R"({"dir_path":"/d","file_id":3,"file_body":"aGk="})");
    FileAttrSet::Req attr;
    attr.add_file_ids(4);
    attr.add_file_ids(5);
    EXPECT_EQ(pbjson::ToJson(attr).value(), R"({"file_ids":[4,5]})");

    FileStart::Resp start;
    start.set_code(2);
    start.set_total_size(10);
    start.set_file_hash("ab");
    EXPECT_EQ(pbjson::ToJson(start).value(), R"({"code":2,"total_size":10,"file_hash":"ab"})");

    Screenshot::Resp shot;
    shot.set_body(std::string("\xff\xd8\xff", 3));
    EXPECT_EQ(pbjson::ToJson(shot).value(), R"({"body":"/9j/"})");
    FileThumList::Resp thum;
    thum.set_thum_body("a");
    EXPECT_EQ(pbjson::ToJson(thum).value(), R"({"thum_body":"YQ=="})");
}

TEST(MediaCataloguePlainJson, BadTextFailsAndUnknownKeysAreSkipped) {
    VideoChanChange::Req change;
    DirList::Req dir;
    FileAdd::Req add;
    FileAttrSet::Req attr;
    for (const char* bad : {R"({"channel":["1"]})", R"({"channel":[1.5]})", R"({"channel":[2147483648]})",
                            R"({"channel":1})", "{"})
        EXPECT_FALSE(pbjson::FromJson(bad, change).ok()) << bad;
    for (const char* bad : {R"({"filter_ftype":[true]})", R"({"page":-1})", R"({"page":4294967296})",
                            R"({"dir_path":5})"})
        EXPECT_FALSE(pbjson::FromJson(bad, dir).ok()) << bad;
    for (const char* bad : {R"({"file_id":18446744073709551616})", R"({"file_id":-1})", R"({"file_body":"a"})",
                            R"({"total_size":"1"})"})
        EXPECT_FALSE(pbjson::FromJson(bad, add).ok()) << bad;
    for (const char* bad : {R"({"file_ids":[1,"2"]})", R"({"file_ids":[-3]})", R"({"attr":2147483648})"})
        EXPECT_FALSE(pbjson::FromJson(bad, attr).ok()) << bad;
    ASSERT_TRUE(pbjson::FromJson(R"({"channel":[3,1],"unknown":{"x":[1]}})", change).ok());
    EXPECT_EQ(pbjson::ToJson(change).value(), R"({"channel":[3,1]})");
    ASSERT_TRUE(pbjson::FromJson(R"({"DIR_PATH":"/x","other":1})", dir).ok());
    EXPECT_EQ(dir.dir_path(), "/x");
}

TEST(MediaFormat, CodesAndTheirRanges) {
    EXPECT_TRUE(mediaformat::IsVideo(mediaformat::kH264));
    EXPECT_TRUE(mediaformat::IsVideo(mediaformat::kH265));
    EXPECT_TRUE(mediaformat::IsVideo(20));
    EXPECT_FALSE(mediaformat::IsVideo(0));
    for (int32_t audio : {mediaformat::kAacAdts, mediaformat::kConverted21, mediaformat::kConverted41,
                          mediaformat::kConverted121}) {
        EXPECT_TRUE(mediaformat::IsAudio(audio)) << audio;
        EXPECT_FALSE(mediaformat::IsVideo(audio)) << audio;
        // Every code fits the format byte of an A/V packet.
        packets::AVPacket p;
        p.AVFormat = static_cast<uint8_t>(audio);
        EXPECT_EQ(p.AVFormat, audio);
    }
}

}  // namespace
}  // namespace pellwin::ipc
