// ctest-labels: tsan
// Every client of the live media, channel, recording, catalogue and
// transfer commands against the camera mode of the qerpc peer, and the
// camera's file-reception report reaching its controller.
#include <gtest/gtest.h>

#include "AudioPause.qerpc.h"
#include "AudioPlay.qerpc.h"
#include "ChanState.qerpc.h"
#include "DirCreate.qerpc.h"
#include "DirDel.qerpc.h"
#include "DirEdit.qerpc.h"
#include "DirList.qerpc.h"
#include "FileAdd.qerpc.h"
#include "FileAttrSet.qerpc.h"
#include "FileDel.qerpc.h"
#include "FileEdit.qerpc.h"
#include "FileRecvRate.qerpc.h"
#include "FileStart.qerpc.h"
#include "FileStop.qerpc.h"
#include "FileThumList.qerpc.h"
#include "HistoryDayList.qerpc.h"
#include "HistoryDays.qerpc.h"
#include "HistoryDel.qerpc.h"
#include "HistoryPause.qerpc.h"
#include "HistoryPlay.qerpc.h"
#include "HistoryThumGet.qerpc.h"
#include "Screenshot.qerpc.h"
#include "TalkbackPause.qerpc.h"
#include "TalkbackPlay.qerpc.h"
#include "VideoChanChange.qerpc.h"
#include "VideoPause.qerpc.h"
#include "VideoPlay.qerpc.h"
#include "VideoQosSet.qerpc.h"
#include "base/ipc/camera_command_table.h"
#include "camera_support.h"
#include "client_rows.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"

namespace pellwin::ipc {
namespace {

using namespace std::chrono_literals;

using testing::ClientRow;

const std::vector<ClientRow>& clientRows() {
    static const std::vector<ClientRow> rows = {
        CLIENT_ROW(VideoPlay, R"({"qos":1})", R"({"qos":1,"fps":25,"format":2,"render":1})"),
        CLIENT_ROW(VideoPause, R"({"channel":1})", "{}"),
        CLIENT_ROW(VideoQosSet, R"({"qos":6,"speed":1})", "{}"),
        CLIENT_ROW(AudioPlay, "{}", R"({"codec":101,"rate":16000,"bit":16,"track":1})"),
        CLIENT_ROW(AudioPause, "{}", "{}"),
        CLIENT_ROW(TalkbackPlay, "{}", R"({"code":3,"codec":21,"rate":8000})"),
        CLIENT_ROW(TalkbackPause, "{}", "{}"),
        CLIENT_ROW(Screenshot, "{}", R"({"format":1,"body":"/9j/"})"),
        CLIENT_ROW(ChanState, "{}", R"({"chans":[{"channel":1,"state":2},{}]})"),
        CLIENT_ROW(VideoChanChange, R"({"channel":[2,0]})", R"({"render":[1,0]})"),
        CLIENT_ROW(HistoryDays, R"({"year":2024,"month":3})", R"({"total":2,"days":[1,15]})"),
        CLIENT_ROW(HistoryDayList, R"({"day":20240315,"page":1,"page_size":20,"order":2})",
                   R"({"total":1,"historys":[{"channel":1,"start_time":20240315134501250,"file_id":9007199254740993}],)"
                   R"("history_range":[{"start_time":20240315134501250,"length":60}]})"),
        CLIENT_ROW(HistoryPlay, R"({"start_time":20240315134501250})", R"({"fps":15,"codec":101,"render":2})"),
        CLIENT_ROW(HistoryPause, R"({"file_id":1})", "{}"),
        CLIENT_ROW(HistoryThumGet, R"({"thum_fid":4})", R"({"thum_fid":4,"thum_body":"AAE="})"),
        CLIENT_ROW(HistoryDel, R"({"file_id":[1,2]})", "{}"),
        CLIENT_ROW(DirCreate, R"({"dir_path":"/","dir_name":"a"})", "{}"),
        CLIENT_ROW(DirDel, R"({"dir_path":"/","dir_name":"a"})", "{}"),
        CLIENT_ROW(DirEdit, R"({"dir_path":"/","old_dir_name":"a","new_dir_name":"b"})", "{}"),
        CLIENT_ROW(DirList, R"({"dir_path":"/","page":1,"page_size":50})",
                   R"({"total":1,"lists":[{"name":"b","ftype":1,"last_timesec":1700000000,"file_id":11,"thum_fid":12}]})"),
        CLIENT_ROW(FileAdd, R"({"dir_path":"/b","file_id":5,"create_timesec":1})", R"({"code":4})"),
        CLIENT_ROW(FileDel, R"({"dir_path":"/b","file_id":[5]})", "{}"),
        CLIENT_ROW(FileEdit, R"({"dir_path":"/b","file_id":5,"file_name":"c"})", "{}"),
        CLIENT_ROW(FileThumList, R"({"thum_fid":12,"thum_mode":1})", R"({"thum_fid":12,"thum_body":"YQ=="})"),
        CLIENT_ROW(FileAttrSet, R"({"dir_path":"/b","file_ids":[5,6],"attr":1})", "{}"),
        CLIENT_ROW(FileStart, R"({"file_id":7,"length":100})", R"({"total_size":100,"file_hash":"ff"})"),
        CLIENT_ROW(FileStop, R"({"file_id":7})", "{}"),
    };
    return rows;
}

TEST(MediaCatalogueClients, EveryClientGetsTheTypedResponseTheCameraScripted) {
    ASSERT_EQ(clientRows().size(), 27u);
    testing::ExpectScriptedAnswers(clientRows());
}

TEST(MediaCatalogueClients, TheCamerasReceptionReportReachesItsController) {
    auto svc = std::make_shared<qerpc::Service>();
    auto ctl = std::make_shared<testing::CountingController<FileRecvRate::Req, FileRecvRate::Resp>>();
    std::atomic<uint64_t> fileId{0};
    std::atomic<int64_t> received{0};
    ctl->onReq = [&](const qerpc::RPCConnPtr& c, packets::CmdPacket& pkt, FileRecvRate::Req& req) -> Status {
        fileId.store(req.file_id());
        received.store(req.recv_size());
        FileRecvRate::Resp empty;
        auto w = qerpc::WriteResp(*c, pkt, &empty);
        if (!w.ok()) return w.error();
        return Ok();
    };
    FileRecvRate::RegisterService(*svc, ctl);
    auto cam = testing::StartCamera();
    auto conn = testing::DialCamera(*cam, svc);
    auto seq = cam->Request(FileRecvRate::kCmdID, R"({"file_id":7,"recv_size":1048576})");
    ASSERT_TRUE(seq.ok()) << seq.error().text();
    auto answer = cam->WaitAnswer(seq.value(), 30s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->frame.code, 0u);
    EXPECT_TRUE(answer->frame.payload.empty());
    EXPECT_EQ(answer->json, "{}");
    EXPECT_EQ(fileId.load(), 7u);
    EXPECT_EQ(received.load(), 1048576);
    EXPECT_EQ(ctl->reqs.load(), 1);
    ASSERT_TRUE(testing::waitUntil([&] { return ctl->destructs.load() == 1; }, 30s));
    const auto* entry = FindCameraCommand(FileRecvRate::kCmdID);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->client);
    EXPECT_EQ(entry->direction, CommandDirection::CameraToAgent);
    (void)conn->Close();
    cam->Stop();
}

}  // namespace
}  // namespace pellwin::ipc
