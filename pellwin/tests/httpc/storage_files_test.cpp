// Directories, files and the storage card over the HTTP routes: the
// request's values reach the camera unchanged, the listing comes back with
// every entry key, refused values send nothing, and refusals, silence and
// closed links answer 49.
#include "camera_endpoints.h"

namespace pellwin::httpc_test {
namespace {

constexpr uint64_t kDirCreate = 2700, kDirList = 2703, kFileAdd = 2704, kFileDel = 2705, kFileStart = 2690,
                   kFileStop = 2691, kStorageInfo = 2653, kStorageFormat = 2654;

class StorageFiles : public CameraEndpoints {};

TEST_F(StorageFiles, EachRouteCarriesItsValuesToTheCameraAndBack) {
    const std::vector<CommandCase> rows = {
        {"ConnDirCreate", R"("dir_path":"/sd","dir_name":"a")", kDirCreate, "{}", R"({"dir_path":"/sd","dir_name":"a"})",
         "{}"},
        {"ConnDirDel", R"("dir_path":"/sd","dir_name":"a")", 2701, "{}", R"({"dir_path":"/sd","dir_name":"a"})", "{}"},
        {"ConnDirEdit", R"("dir_path":"/sd","old_dir_name":"a","new_dir_name":"b")", 2702, "{}",
         R"({"dir_path":"/sd","old_dir_name":"a","new_dir_name":"b"})", "{}"},
        {"ConnDirList", R"("dir_path":"/sd/rec","page":1,"page_size":20,"filter_ftype":[1],"filter_attr":[2,3])", kDirList,
         R"({"total":1,"lists":[{"name":"a.mp4","ftype":1,"owner_group":"g","owner_user":"u","last_timesec":1766880000,)"
         R"("size":4096,"acl_str":"rw-","attr":2,"video_sec":60,"file_id":42,"thum_fid":43}]})",
         R"({"dir_path":"/sd/rec","page":1,"page_size":20,"filter_ftype":[1],"filter_attr":[2,3]})",
         R"({"total":1,"lists":[{"name":"a.mp4","ftype":1,"owner_group":"g","owner_user":"u","last_timesec":1766880000,)"
         R"("size":4096,"acl_str":"rw-","attr":2,"video_sec":60,"file_id":42,"thum_fid":43}]})"},
        // Only the attribute filter differs: the camera sees the difference.
        {"ConnDirList", R"("dir_path":"/sd/rec","page":1,"page_size":20,"filter_ftype":[1],"filter_attr":[4])", kDirList,
         R"({"total":3})", R"({"dir_path":"/sd/rec","page":1,"page_size":20,"filter_ftype":[1],"filter_attr":[4]})",
         R"({"total":3,"lists":null})"},
        {"ConnFileAdd",
         R"("dir_path":"/sd","file_id":42,"file_name":"a","create_timesec":1766880000,"total_size":10,"file_suffix":"mp4","file_body":"AQI=")",
         kFileAdd, R"({"code":0})",
         R"({"dir_path":"/sd","file_id":42,"file_name":"a","create_timesec":1766880000,"total_size":10,"file_suffix":"mp4","file_body":"AQI="})",
         R"({"code":0})"},
        {"ConnFileAttrSet", R"("dir_path":"/sd","file_ids":[1,2],"attr":3)", 2709, "{}",
         R"({"dir_path":"/sd","file_ids":[1,2],"attr":3})", "{}"},
        {"ConnFileDel", R"("dir_path":"/sd","file_id":[42])", kFileDel, "{}", R"({"dir_path":"/sd","file_id":[42]})",
         "{}"},
        {"ConnFileEdit", R"("dir_path":"/sd","file_id":42,"file_name":"b")", 2706, "{}",
         R"({"dir_path":"/sd","file_id":42,"file_name":"b"})", "{}"},
        {"ConnFileStart", R"("file_id":42,"length":40960)", kFileStart,
         R"({"code":0,"total_size":40960,"file_hash":"9f86d081"})", R"({"file_id":42,"length":40960})",
         R"({"code":0,"total_size":40960,"file_hash":"9f86d081"})"},
        {"ConnFileStop", R"("file_id":42)", kFileStop, "{}", R"({"file_id":42})", "{}"},
        {"ConnFileThumList", R"("thum_fid":43,"thum_mode":1)", 2708, R"({"thum_fid":43,"thum_body":"AQI="})",
         R"({"thum_fid":43,"thum_mode":1})", R"({"thum_fid":43,"thum_body":"AQI="})"},
        {"ConnStorageInfo", R"("channel":0)", kStorageInfo, R"({"status":1,"total_size":1000,"use_size":200})", "{}",
         R"({"status":1,"total_size":1000,"use_size":200})"},
        // The format's own code goes into the body, apart from the result.
        {"ConnStorageFormat", "", kStorageFormat, R"({"code":7})", "{}", R"({"code":7})"},
    };
    runCases(open("sf-rows"), rows);
}

TEST_F(StorageFiles, RefusedValuesSendNothing) {
    expectRefused(open("sf-values"), {
        {"ConnDirList", R"("dir_path":"/sd","page_size":0)", 102, "pageSize: 0, 取值范围是1-50"},
        {"ConnDirList", R"("dir_path":"/sd","page_size":51)", 102, "pageSize: 51, 取值范围是1-50"},
        {"ConnFileAdd", R"("dir_path":"/sd","file_id":42,"create_timesec":0)", 104,
         "dirPath, fileId, createTimesec 存在空值"},
        {"ConnFileAdd", R"("dir_path":"/sd","file_id":0,"create_timesec":1)", 104,
         "dirPath, fileId, createTimesec 存在空值"},
        {"ConnFileAdd", R"("dir_path":"","file_id":42,"create_timesec":1)", 104,
         "dirPath, fileId, createTimesec 存在空值"},
        {"ConnFileDel", R"("dir_path":"/sd","file_id":42)", 32, nullptr},
        {"ConnFileAdd", R"("dir_path":"/sd","file_id":42,"create_timesec":1,"file_body":"**")", 32, nullptr},
        {"ConnFileDel", R"("dir_path":"/sd","file_id":[18446744073709551616])", 32, nullptr},
        {"ConnHistoryDel", R"("file_id":[[1]])", 32, nullptr},
    });
}

TEST_F(StorageFiles, FileRecvRateAnswersEmptyAndSendsNothing) {
    auto o = open("sf-rate");
    Client c(agent());
    const size_t before = commandsReceived(o);
    for (const char* more : {"", R"("file_id":42,"recv_size":4096)", R"("file_id":1,"recv_size":-1)"}) {
        SCOPED_TRACE(more);
        const Envelope e = c.Command("ConnFileRecvRate", body(o, more));
        EXPECT_EQ(e.result, 0u) << e.errorMsg;
        EXPECT_EQ(e.body, "{}");
    }
    EXPECT_EQ(c.Command("ConnFileRecvRate", Sprintf(R"({"session_id":"%s","did":""})", o.sid)).result, 104u);
    EXPECT_EQ(commandsReceived(o), before);
}

TEST_F(StorageFiles, RefusalsSilenceAndClosedLinksAnswer49) {
    auto o = open("sf-fail");
    expectCameraRefusals(o, 5, {
        {"ConnDirCreate", R"("dir_path":"/sd","dir_name":"a")", kDirCreate, "conn.DirCreate(/sd, a), DirCreate, Code: 5"},
        {"ConnDirList", R"("dir_path":"/sd","page_size":5)", kDirList, "DirList, Code: 5"},
        {"ConnFileAdd", R"("dir_path":"/sd","file_id":42,"create_timesec":1)", kFileAdd, "FileAdd, Code: 5"},
        {"ConnFileDel", R"("dir_path":"/sd","file_id":[42])", kFileDel, "FileDel, Code: 5"},
        {"ConnFileStart", R"("file_id":42)", kFileStart, "FileStart, Code: 5"},
        {"ConnStorageInfo", "", kStorageInfo, "StorageInfo, Code: 5"},
        {"ConnStorageFormat", "", kStorageFormat, "conn.StorageFormat(0), StorageFormat, Code: 5"},
    });

    expectSilentCall(o, kStorageInfo, "ConnStorageInfo", "", "StorageInfo.QECall(), ");
    Client c(agent());

    closeLinkKeepListed(o);
    const Envelope stop = c.Command("ConnFileStop", body(o, R"("file_id":42)"));
    EXPECT_EQ(stop.result, 49u);
    EXPECT_EQ(stop.errorMsg, "conn.FileStop(0), 当前连接已经断开");
    const Envelope format = c.Command("ConnStorageFormat", body(o));
    EXPECT_EQ(format.result, 49u);
    EXPECT_EQ(format.errorMsg, "conn.StorageFormat(0), 当前连接已经断开");
    // Sent straight on the transport, which gives its own reason.
    const Envelope del = c.Command("ConnFileDel", body(o, R"("dir_path":"/sd","file_id":[42])"));
    EXPECT_EQ(del.result, 49u);
    EXPECT_EQ(del.errorMsg.rfind("FileDel.QECall(), ", 0), 0u) << del.errorMsg;
}

TEST_F(StorageFiles, LargeAndOddCameraAnswersAreCopiedWhole) {
    auto o = open("sf-large");
    Client c(agent());
    // Thousands of entries in one listing.
    std::string lists;
    for (int i = 0; i < 5000; ++i) lists += Sprintf(R"(%s{"name":"f%d","file_id":%d})", i ? "," : "", i, i + 1);
    answer(o, kDirList, Sprintf(R"({"total":5000,"lists":[%s]})", lists));
    const Envelope many = c.Command("ConnDirList", body(o, R"("dir_path":"/sd","page_size":50)"));
    ASSERT_EQ(many.result, 0u) << many.errorMsg;
    EXPECT_NE(many.body.find(R"({"name":"f4999","ftype":0,)"), std::string::npos);

    // One name that is no UTF-8 (FF FE) between two that are: the listing
    // keeps the other two, in order, and the left-out entry is logged. Bytes
    // broken as wire data still fail the answer, and the link carries on.
    struct Odd {
        const char* what;
        Bytes payload;
        uint64_t result;
        const char* listed;
    };
    const std::vector<Odd> odds = {
        {"a bad name between good ones",
         Bytes{0x08, 0x03, 0x12, 0x07, 0x0a, 0x05, 'a', '.', 'm', 'p', '4', 0x12, 0x06, 0x0a, 0x02, 0xff, 0xfe, 0x58, 0x07,
               0x12, 0x07, 0x0a, 0x05, 'b', '.', 'm', 'p', '4'},
         0, R"({"total":3,"lists":[{"name":"a.mp4",)"},
        {"the only entry's name is bad", Bytes{0x08, 0x01, 0x12, 0x04, 0x0a, 0x02, 0xff, 0xfe}, 0, R"({"total":1,"lists":null})"},
        {"an entry cut short", Bytes{0x08, 0x01, 0x12, 0x07, 0x0a, 0x05, 'a'}, 49, nullptr},
    };
    for (const Odd& odd : odds) {
        SCOPED_TRACE(odd.what);
        qerpc_peer::Reply r;
        r.payload = odd.payload;
        o.cam->Script(kDirList, r);
        const Envelope named = c.Command("ConnDirList", body(o, R"("dir_path":"/sd","page_size":50)"));
        EXPECT_EQ(named.result, odd.result) << named.errorMsg;
        if (odd.result != 0) {
            EXPECT_EQ(named.errorMsg.rfind("DirList.QECall(), ", 0), 0u) << named.errorMsg;
            continue;
        }
        EXPECT_EQ(named.body.rfind(odd.listed, 0), 0u) << named.body;
        EXPECT_EQ(named.body.find("\\u00ff"), std::string::npos) << named.body;
        if (std::string(odd.what) == "a bad name between good ones") {
            EXPECT_NE(named.body.find(R"({"name":"b.mp4",)"), std::string::npos) << named.body;
            EXPECT_EQ(named.body.find(R"("file_id":7,)"), std::string::npos) << "the bad entry is left out whole";
            EXPECT_TRUE(waitUntil([&] {
                return logs.Has("DirList.Resp: an entry of lists holds text that is not UTF-8; it is left out.", "warn");
            }));
        }
    }
    answer(o, kDirList, R"({"total":0})");
    EXPECT_EQ(c.Command("ConnDirList", body(o, R"("dir_path":"/sd","page_size":50)")).result, 0u);

    // A thumbnail of several MB.
    const Bytes picture(4u << 20, 0xd8);
    answer(o, 2708, Sprintf(R"({"thum_fid":5,"thum_body":"%s"})", Base64(picture)));
    const Envelope thumb = c.Command("ConnFileThumList", body(o, R"("thum_fid":5)"));
    ASSERT_EQ(thumb.result, 0u) << thumb.errorMsg;
    EXPECT_EQ(thumb.body, Sprintf(R"({"thum_fid":5,"thum_body":"%s"})", Base64(picture)));
}

}  // namespace
}  // namespace pellwin::httpc_test
