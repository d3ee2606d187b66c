// PTZ over the HTTP routes: movements and presets reach the camera as given,
// negatives included; the preset list and the timed cruise come back as the
// camera has them, with a time task handed over as it is.
#include "camera_endpoints.h"

namespace pellwin::httpc_test {
namespace {

constexpr uint64_t kPtzCtrl = 2664, kPspAdd = 2643, kPspCall = 2646, kPspDel = 2644, kPspList = 2645,
                   kTimedcruiseGet = 2652, kTimedcruiseSet = 2651;

class Ptz : public CameraEndpoints {};

TEST_F(Ptz, EachRouteCarriesItsValuesToTheCameraAndBack) {
    const std::vector<CommandCase> rows = {
        {"ConnPtzCtrl", R"("channel":1,"func_code":-3,"para1":-7,"para2":2)", kPtzCtrl, "{}",
         R"({"channel":1,"func_code":-3,"para1":-7,"para2":2})", "{}"},
        // The number the camera gave the new preset is not passed back.
        {"ConnPspAdd", R"("channel":1,"psp_id":4,"psp_name":"门口","is_def":true)", kPspAdd, R"({"psp_id":9})",
         R"({"channel":1,"psp_name":"门口","is_def":true,"psp_id":4})", "{}"},
        {"ConnPspCall", R"("channel":2,"psp_id":4)", kPspCall, "{}", R"({"channel":2,"psp_id":4})", "{}"},
        {"ConnPspDel", R"("psp_id":-1)", kPspDel, "{}", R"({"psp_id":-1})", "{}"},
        {"ConnPspList", R"("channel":1)", kPspList,
         R"({"psps":[{"psp_id":2,"psp_name":"gate","is_def":true},{"psp_id":1,"psp_name":"yard"}]})",
         R"({"channel":1})",
         R"({"psps":[{"psp_id":2,"psp_name":"gate","is_def":true},{"psp_id":1,"psp_name":"yard","is_def":false}]})"},
        {"ConnPspList", "", kPspList, "{}", "{}", R"({"psps":null})"},
        {"ConnTimedcruiseGet", R"("channel":1)", kTimedcruiseGet,
         R"({"states":1,"mode":2,"interval":30,"tt":{"week_day":[1,2],"enable":1}})", R"({"channel":1})",
         R"({"states":1,"mode":2,"tt":{"week_day":[1,2],"enable":1},"interval":30})"},
        // A time task with nothing set is written with no keys at all; none
        // at all is null.
        {"ConnTimedcruiseGet", "", kTimedcruiseGet, R"({"tt":{"enable":0}})", "{}",
         R"({"states":0,"mode":0,"tt":{},"interval":0})"},
        {"ConnTimedcruiseGet", "", kTimedcruiseGet, "{}", "{}", R"({"states":0,"mode":0,"tt":null,"interval":0})"},
        {"ConnTimedcruiseSet", R"("channel":1,"states":1,"mode":2,"interval":30)", kTimedcruiseSet, "{}",
         R"({"channel":1,"states":1,"mode":2,"interval":30})", "{}"},
        {"ConnTimedcruiseSet", R"("states":1,"tt":null)", kTimedcruiseSet, "{}", R"({"states":1})", "{}"},
        {"ConnTimedcruiseSet", R"("states":1,"tt":{})", kTimedcruiseSet, "{}", R"({"states":1,"tt":{}})", "{}"},
        {"ConnTimedcruiseSet", R"("tt":{"week_day":[3],"time":[{"start_sec":60,"end_sec":120}],"enable":1})",
         kTimedcruiseSet, "{}", R"({"tt":{"week_day":[3],"time":[{"start_sec":60,"end_sec":120}],"enable":1}})",
         "{}"},
    };
    runCases(open("ptz-rows"), rows);
}

TEST_F(Ptz, RequestsThatDoNotFitTheirTypesSendNothing) {
    expectRefused(open("ptz-bad"), {
        {"ConnPspAdd", R"("psp_id":1,"is_def":1)", 32, nullptr},
        {"ConnPtzCtrl", R"("func_code":"left")", 32, nullptr},
        {"ConnPtzCtrl", R"("para1":4294967296)", 32, nullptr},
        {"ConnVideoChanChange", R"("channel":[1,"two"])", 32, nullptr},
        {"ConnTimedcruiseSet", R"("tt":[])", 32, nullptr},
        {"WriteCustomerData", R"("payload":"not base64!")", 32, nullptr},
    });
}

TEST_F(Ptz, WrappedWritesAnswer49WithTheChannel) {
    expectCameraRefusals(open("ptz-fail"), 8, {
        {"ConnPtzCtrl", R"("channel":3,"func_code":1)", kPtzCtrl, "conn.PtzCtrl(3), PtzCtrl, Code: 8"},
        {"ConnPspAdd", R"("channel":3,"psp_id":1)", kPspAdd, "conn.PspAdd(3), PspAdd, Code: 8"},
        {"ConnPspCall", R"("channel":3,"psp_id":1)", kPspCall, "conn.PspCall(3), PspCall, Code: 8"},
        {"ConnPspDel", R"("channel":3,"psp_id":1)", kPspDel, "conn.PspDel(3), PspDel, Code: 8"},
    });
}

}  // namespace
}  // namespace pellwin::httpc_test
