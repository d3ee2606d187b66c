#include "command_rows.h"

#include "logic/lconnalarmget.h"
#include "logic/lconnalarmset.h"
#include "logic/lconnaudiopause.h"
#include "logic/lconnchanstate.h"
#include "logic/lconnconfigget.h"
#include "logic/lconncustomcmd.h"
#include "logic/lconndircreate.h"
#include "logic/lconndirdel.h"
#include "logic/lconndiredit.h"
#include "logic/lconndirlist.h"
#include "logic/lconneventrecordget.h"
#include "logic/lconneventrecordset.h"
#include "logic/lconnexeciotcmd.h"
#include "logic/lconnfileadd.h"
#include "logic/lconnfileattrset.h"
#include "logic/lconnfiledel.h"
#include "logic/lconnfileedit.h"
#include "logic/lconnfilestart.h"
#include "logic/lconnfilestop.h"
#include "logic/lconnfilethumlist.h"
#include "logic/lconnfirmwarenotify.h"
#include "logic/lconnflipget.h"
#include "logic/lconnflipset.h"
#include "logic/lconngetnetworkinfo.h"
#include "logic/lconnhistorydaylist.h"
#include "logic/lconnhistorydays.h"
#include "logic/lconnhistorydel.h"
#include "logic/lconnhistorypause.h"
#include "logic/lconnhistoryplanget.h"
#include "logic/lconnhistoryplanset.h"
#include "logic/lconnhistoryplay.h"
#include "logic/lconnhistorythumget.h"
#include "logic/lconnircutget.h"
#include "logic/lconnircutset.h"
#include "logic/lconnledget.h"
#include "logic/lconnledset.h"
#include "logic/lconnlowpowerget.h"
#include "logic/lconnlowpowerset.h"
#include "logic/lconnmotionzoneget.h"
#include "logic/lconnmotionzoneset.h"
#include "logic/lconnnotifyget.h"
#include "logic/lconnnotifyset.h"
#include "logic/lconnpirget.h"
#include "logic/lconnpirset.h"
#include "logic/lconnpowerfreqget.h"
#include "logic/lconnpowerfreqset.h"
#include "logic/lconnpspadd.h"
#include "logic/lconnpspcall.h"
#include "logic/lconnpspdel.h"
#include "logic/lconnpsplist.h"
#include "logic/lconnptzctrl.h"
#include "logic/lconnreboot.h"
#include "logic/lconnreset.h"
#include "logic/lconnscreenshot.h"
#include "logic/lconnsecretget.h"
#include "logic/lconnsecretset.h"
#include "logic/lconnstorageformat.h"
#include "logic/lconnstorageinfo.h"
#include "logic/lconntalkbackpause.h"
#include "logic/lconntimedcruiseget.h"
#include "logic/lconntimedcruiseset.h"
#include "logic/lconntimeget.h"
#include "logic/lconntimeset.h"
#include "logic/lconnvideochanchange.h"
#include "logic/lconnvideopause.h"
#include "logic/lconnvideoplay.h"
#include "logic/lconnvideoqosset.h"
#include "logic/lconnvolumeget.h"
#include "logic/lconnvolumeset.h"
#include "logic/lconnwifiapget.h"
#include "logic/lconnwifiget.h"
#include "logic/lconnwifiset.h"

namespace pellwin::logic::testing {

std::string FailLead(const CommandRow& row, const std::string& did) {
    std::string lead = row.failText;
    if (auto at = lead.find("{did}"); at != std::string::npos) lead.replace(at, 5, did);
    return lead;
}

// Texts of the rows carried out by an operation of the connection start
// with the operation and its arguments; the camera-client rows carry the
// call's text alone.
const std::vector<CommandRow>& CommandRows() {
    static const std::vector<CommandRow> rows = {
        // Carried out by an operation of the connection.
        {"AlarmGet", 2662, R"({"motion":1,"sound":2,"smoke":3,"shadow":4})", R"({"channel":1})",
         "motion: 1 sound: 2 smoke: 3 shadow: 4", "conn.AlarmGet(1), ", 49, Call(&LConnAlarmGet, R"({"channel":1})")},
        {"AlarmSet", 2661, "{}", R"({"channel":1,"motion":5,"sound":6,"smoke":7,"shadow":8})", "",
         "conn.AlarmSet(1, &{5 6 7 8}), ", 49,
         Call(&LConnAlarmSet, R"({"channel":1,"motion":5,"sound":6,"smoke":7,"shadow":8})")},
        {"AudioPause", 2615, "{}", R"({"channel":2})", "", "conn.AudioPause(2), ", 49,
         Call(&LConnAudioPause, R"({"channel":2})")},
        {"DirCreate", 2700, "{}", R"({"dir_path":"/sd","dir_name":"new"})", "", "conn.DirCreate(/sd, new), ", 49,
         Call(&LConnDirCreate, R"({"dir_path":"/sd","dir_name":"new"})")},
        {"DirDel", 2701, "{}", R"({"dir_path":"/sd","dir_name":"old"})", "", "conn.DirDel(/sd, old), ", 49,
         Call(&LConnDirDel, R"({"dir_path":"/sd","dir_name":"old"})")},
        {"DirEdit", 2702, "{}", R"({"dir_path":"/sd","old_dir_name":"a","new_dir_name":"b"})", "",
         "conn.DirEdit(/sd, a, b), ", 49,
         Call(&LConnDirEdit, R"({"dir_path":"/sd","old_dir_name":"a","new_dir_name":"b"})")},
        {"EventRecordGet", 2680, R"({"duration":30})", R"({"channel":1})", "duration: 30", "conn.EventRecordGet(1), ",
         49, Call(&LConnEventRecordGet, R"({"channel":1})")},
        {"EventRecordSet", 2681, "{}", R"({"channel":1,"duration":45})", "", "conn.EventRecordSet(1), ", 49,
         Call(&LConnEventRecordSet, R"({"channel":1,"duration":45})")},
        {"FileEdit", 2706, "{}", R"({"dir_path":"/sd/rec","file_id":6,"file_name":"a.mp4"})", "",
         "conn.FileEdit(/sd/rec, a.mp4, 6), ", 49,
         Call(&LConnFileEdit, R"({"dir_path":"/sd/rec","file_id":6,"file_name":"a.mp4"})")},
        {"FileStop", 2691, "{}", R"({"channel":1,"file_id":5})", "", "conn.FileStop(1), ", 49,
         Call(&LConnFileStop, R"({"channel":1,"file_id":5})")},
        {"FileThumList", 2708, R"({"thum_fid":99,"thum_body":"BAU="})", R"({"thum_fid":99,"thum_mode":2})",
         R"(thum_fid: 99 thum_body: "\004\005")", "conn.FileThumList(99, 2), ", 49,
         Call(&LConnFileThumList, R"({"thum_fid":99,"thum_mode":2})")},
        {"FirmwareNotify", 2670, R"({"rate":55})", R"({"channel":1})", "rate: 55", "conn.FirmwareNotify(1), ", 49,
         Call(&LConnFirmwareNotify, R"({"channel":1})")},
        {"FlipGet", 2649, R"({"flip":3})", R"({"channel":1})", "flip: 3", "conn.FlipGet(1), ", 49,
         Call(&LConnFlipGet, R"({"channel":1})")},
        {"FlipSet", 2613, "{}", R"({"channel":1,"flip":4})", "", "conn.FlipSet(1, 4), ", 49,
         Call(&LConnFlipSet, R"({"channel":1,"flip":4})")},
        {"HistoryPause", 2626, "{}", R"({"channel":1,"file_id":77})", "", "conn.HistoryPause(1, 77), ", 49,
         Call(&LConnHistoryPause, R"({"channel":1,"file_id":77})")},
        {"HistoryPlay", 2625, R"({"code":4,"fps":15,"codec":101,"rate":8000,"bit":16,"track":1,"render":2})",
         R"({"channel":1,"file_id":77,"start_time":1700000000000})", "code: 4 codec: 101 rate: 8000 bit: 16 track: 1",
         "conn.HistoryPlay(1, 77), ", 49,
         Call(&LConnHistoryPlay, R"({"channel":1,"file_id":77,"start_time":1700000000000})")},
        {"HistoryThumGet", 2627, R"({"thum_fid":88,"thum_body":"AQID"})", R"({"channel":1,"thum_fid":88})",
         R"(thum_fid: 88 thum_body: "\001\002\003")", "conn.HistoryThumGet(1, 88), ", 49,
         Call(&LConnHistoryThumGet, R"({"channel":1,"thum_fid":88})")},
        {"IRCutGet", 2636, R"({"mode":2})", R"({"channel":1})", "mode: 2", "conn.IRCutGet(1), ", 49,
         Call(&LConnIRCutGet, R"({"channel":1})")},
        {"IRCutSet", 2635, "{}", R"({"channel":1,"mode":1})", "", "conn.IRCutSet(1, 1), ", 49,
         Call(&LConnIRCutSet, R"({"channel":1,"mode":1})")},
        {"LedGet", 2634, R"({"mode":1})", R"({"channel":3})", "mode: 1", "conn.LedGet(3), ", 49,
         Call(&LConnLedGet, R"({"channel":3})")},
        {"LedSet", 2633, "{}", R"({"channel":1,"mode":2})", "", "conn.LedSet(1, 2), ", 49,
         Call(&LConnLedSet, R"({"channel":1,"mode":2})")},
        {"GetLowPowerState", 2780, R"({"iot_cmds":{"cmds":[{"cid":592,"pint":[1]}]}})", nullptr, "state: 1",
         "did: {did}, channel: 3, ", 2, Call(&LConnLowPowerGet, R"({"channel":3})")},
        {"SetLowPowerState", 2780, R"({"iot_cmds":{"cmds":[{"cid":591,"pint":[9]}]}})", nullptr, "", "", 2,
         Call(&LConnLowPowerSet, R"({"channel":2,"state":1})")},
        {"PowerFreqGet", 2659, R"({"power_freq":60})", R"({"channel":1})", "power_freq: 60", "conn.PowerFreqGet(1), ",
         49, Call(&LConnPowerFreqGet, R"({"channel":1})")},
        {"PowerFreqSet", 2658, "{}", R"({"channel":1,"power_freq":50})", "", "conn.PowerFreqSet(1), ", 49,
         Call(&LConnPowerFreqSet, R"({"channel":1,"power_freq":50})")},
        {"PspAdd", 2643, R"({"psp_id":12})", R"({"channel":1,"psp_name":"door","is_def":true,"psp_id":7})", "",
         "conn.PspAdd(1), ", 49, Call(&LConnPspAdd, R"({"channel":1,"psp_name":"door","is_def":true,"psp_id":7})")},
        {"PspCall", 2646, "{}", R"({"channel":1,"psp_id":7})", "", "conn.PspCall(1), ", 49,
         Call(&LConnPspCall, R"({"channel":1,"psp_id":7})")},
        {"PspDel", 2644, "{}", R"({"channel":1,"psp_id":8})", "", "conn.PspDel(1), ", 49,
         Call(&LConnPspDel, R"({"channel":1,"psp_id":8})")},
        {"PtzCtrl", 2664, "{}", R"({"channel":1,"func_code":3,"para1":4,"para2":5})", "", "conn.PtzCtrl(1), ", 49,
         Call(&LConnPtzCtrl, R"({"channel":1,"func_code":3,"para1":4,"para2":5})")},
        {"Reboot", 2647, "{}", R"({"channel":1})", "", "conn.Reboot(1), ", 49, Call(&LConnReboot, R"({"channel":1})")},
        {"Reset", 2648, "{}", R"({"channel":2})", "", "conn.Reset(2), ", 49, Call(&LConnReset, R"({"channel":2})")},
        {"Screenshot", 2663, R"({"format":3,"body":"/9j/4A=="})", R"({"channel":1})",
         R"(format: 3 body: "\377\330\377\340")", "conn.Screenshot(1), ", 49,
         Call(&LConnScreenshot, R"({"channel":1})")},
        {"SecretGet", 2638, R"({"secret":1})", R"({"channel":1})", "secret: 1", "conn.SecretGet(1), ", 49,
         Call(&LConnSecretGet, R"({"channel":1})")},
        {"SecretSet", 2637, "{}", R"({"channel":1,"secret":2})", "", "conn.SecretSet(1), ", 49,
         Call(&LConnSecretSet, R"({"channel":1,"secret":2})")},
        {"StorageFormat", 2654, R"({"code":3})", R"({"channel":1})", "code: 3", "conn.StorageFormat(1), ", 49,
         Call(&LConnStorageFormat, R"({"channel":1})")},
        {"TalkbackPause", 2617, "{}", R"({"channel":2})", "", "conn.TalkbackPause(2), ", 49,
         Call(&LConnTalkbackPause, R"({"channel":2})")},
        {"TimeGet", 2632, R"({"now_time":1700000000,"time_zone":"Europe/Berlin","dst":3,"offset":3600})",
         R"({"channel":1})", R"(now_time: 1700000000 time_zone: "Europe/Berlin" dst: 1 offset: 3600)",
         "conn.TimeGet(1), ", 49, Call(&LConnTimeGet, R"({"channel":1})")},
        {"TimeSet", 2631, "{}", R"({"channel":1,"now_time":1700000000,"time_zone":"UTC","dst":1,"offset":60})", "",
         "conn.TimeSet(1), ", 49,
         Call(&LConnTimeSet, R"({"channel":1,"now_time":1700000000,"time_zone":"UTC","dst":1,"offset":60})")},
        {"VideoPause", 2611, "{}", R"({"channel":4})", "", "conn.VideoPause(4), ", 49,
         Call(&LConnVideoPause, R"({"channel":4})")},
        {"VideoPlay", 2610, R"({"code":1,"qos":2,"fps":25,"format":1,"render":3})",
         R"({"channel":1,"qos":2,"format":1})", "code: 1 qos: 2 fps: 25 format: 1 render: 3",
         "conn.VideoPlay(1, 2, 8), ", 49, Call(&LConnVideoPlay, R"({"channel":1,"qos":2,"speed":8,"format":1})")},
        {"VideoQosSet", 2612, "{}", R"({"channel":1,"qos":3,"speed":2})", "", "conn.VideoQosSet(1, 3, 2), ", 49,
         Call(&LConnVideoQosSet, R"({"channel":1,"qos":3,"speed":2})")},
        {"VolumeGet", 2660, R"({"volume":80})", R"({"channel":1})", "volume: 80", "conn.VolumeGet(1), ", 49,
         Call(&LConnVolumeGet, R"({"channel":1})")},
        {"VolumeSet", 2657, "{}", R"({"channel":1,"volume":70})", "", "conn.VolumeSet(1), ", 49,
         Call(&LConnVolumeSet, R"({"channel":1,"volume":70})")},
        {"WifiSet", 2602, "{}", R"({"channel":1,"ssid":"home","pwd":"phrase-9f2c"})", "", "conn.WifiSet(1), ", 49,
         Call(&LConnWifiSet, R"({"channel":1,"ssid":"home","pwd":"phrase-9f2c"})")},
        {"ExecIOTCMD", 2780, R"({"iot_cmds":{"cmds":[{"cid":7,"pint":[2]}]}})", R"({"iot_cmds":{"cmds":[{"cid":7}]}})",
         "iot_cmds { cmds { cid: 7 pint: 2 } }", "conn.ExecIOTCMD(cmds { cid: 7 }), ", 49,
         Call(&LConnExecIOTCMD, R"({"iot_cmds":{"cmds":[{"cid":7}]},"ttcmd":{"ttid":4}})")},

        // Sent through the camera command's generated client.
        {"ChanState", 2667, R"({"chans":[{"channel":1,"state":2},{"channel":2,"state":0}]})", "{}",
         "chans { channel: 1 state: 2 } chans { channel: 2 }", "", 49, Call(&LConnChanState, "{}")},
        {"ConfigGet", 2630,
         R"({"wifi":{"support":1,"ssid":"w","qos":70},"flip":1,"led_mode":2,"ircut_mode":3,"secret_mode":4,)"
         R"("notify":{"states":1,"tt":{"days":[1,2],"enable":1},"level":3},"power_freq":50,"volume":9,"duration":20})",
         R"({"channel":1})",
         R"(wifi { support: 1 ssid: "w" qos: 70 } flip: 1 led_mode: 2 ircut_mode: 3 secret_mode: 4 )"
         R"(notify { states: 1 tt { days: 1 days: 2 enable: 1 } level: 3 } power_freq: 50 volume: 9 duration: 20)",
         "", 49, Call(&LConnConfigGet, R"({"channel":1})")},
        {"CustomCmd", 2699, R"({"arg_int32":[3,-4],"arg_string":["x"],"arg_bytes":"AAE="})",
         R"({"arg_int32":[1,2],"arg_string":["a","b"],"arg_bytes":"AQI="})",
         R"(arg_int32: 3 arg_int32: -4 arg_string: "x" arg_bytes: "\000\001")", "", 49,
         Call(&LConnCustomCmd, R"({"arg_int32":[1,2],"arg_string":["a","b"],"arg_bytes":"AQI="})")},
        {"DirList", 2703,
         R"({"total":2,"lists":[{"name":"a","ftype":1,"owner_group":"g","owner_user":"u","last_timesec":5,"size":6,)"
         R"("acl_str":"rw","attr":2,"video_sec":7,"file_id":8,"thum_fid":9},{"name":"b"}]})",
         R"({"dir_path":"/sd","page":2,"page_size":20,"filter_ftype":[1,2],"filter_attr":[3]})",
         R"(total: 2 lists { name: "a" ftype: 1 owner_group: "g" owner_user: "u" last_timesec: 5 size: 6 )"
         R"(acl_str: "rw" attr: 2 video_sec: 7 file_id: 8 thum_fid: 9 } lists { name: "b" })",
         "", 49,
         Call(&LConnDirList, R"({"dir_path":"/sd","page":2,"page_size":20,"filter_ftype":[1,2],"filter_attr":[3]})")},
        {"FileAdd", 2704, R"({"code":6})",
         R"({"dir_path":"/sd","file_id":5,"file_name":"f","create_timesec":9,"total_size":3,"file_suffix":"jpg",)"
         R"("file_body":"AQID"})",
         "code: 6", "", 49,
         Call(&LConnFileAdd, R"({"dir_path":"/sd","file_id":5,"file_name":"f","create_timesec":9,"total_size":3,)"
                             R"("file_suffix":"jpg","file_body":"AQID"})")},
        {"FileAttrSet", 2709, "{}", R"({"dir_path":"/sd","file_ids":[1,2],"attr":3})", "", "", 49,
         Call(&LConnFileAttrSet, R"({"dir_path":"/sd","file_ids":[1,2],"attr":3})")},
        {"FileDel", 2705, "{}", R"({"dir_path":"/sd","file_id":[4,5]})", "", "", 49,
         Call(&LConnFileDel, R"({"dir_path":"/sd","file_id":[4,5]})")},
        {"FileStart", 2690, R"({"code":1,"total_size":100,"file_hash":"h"})",
         R"({"channel":1,"file_id":2,"offset":3,"length":4})", R"(code: 1 total_size: 100 file_hash: "h")", "", 49,
         Call(&LConnFileStart, R"({"channel":1,"file_id":2,"offset":3,"length":4})")},
        {"GetNetworkInfo", 2685,
         R"({"ssid":"s","qos":60,"ipaddr":"10.0.0.2","netmask":"255.0.0.0","gateway":"10.0.0.1","dns1":"1.1.1.1",)"
         R"("dns2":"8.8.8.8","mac":"aa:bb"})",
         R"({"channel":1})",
         R"(ssid: "s" qos: 60 ipaddr: "10.0.0.2" netmask: "255.0.0.0" gateway: "10.0.0.1" dns1: "1.1.1.1" )"
         R"(dns2: "8.8.8.8" mac: "aa:bb")",
         "", 49, Call(&LConnGetNetworkInfo, R"({"channel":1})")},
        {"HistoryDayList", 2624,
         R"({"total":1,"historys":[{"channel":1,"start_time":10,"length":20,"file_id":30,"thum_fid":40,)"
         R"("history_type":2,"lock":1}],"history_range":[{"channel":1,"start_time":10,"length":20,"history_type":2}]})",
         R"({"channel":1,"day":20240101,"page":1,"page_size":20,"order":1,"start_time":5,"history_type":[1,2],)"
         R"("rtype":3})",
         "total: 1 historys { start_time: 10 length: 20 file_id: 30 thum_fid: 40 history_type: 2 } "
         "history_range { start_time: 10 length: 20 history_type: 2 }",
         "", 49,
         Call(&LConnHistoryDayList, R"({"channel":1,"day":20240101,"page":1,"page_size":20,"order":1,)"
                                    R"("start_time":5,"history_type":[1,2],"rtype":3})")},
        {"HistoryDays", 2623, R"({"total":2,"days":[3,9]})", R"({"channel":1,"year":2024,"month":2})",
         "total: 2 days: 3 days: 9", "", 49, Call(&LConnHistoryDays, R"({"channel":1,"year":2024,"month":2})")},
        {"HistoryDel", 2628, "{}", R"({"channel":1,"file_id":[7,8]})", "", "", 49,
         Call(&LConnHistoryDel, R"({"channel":1,"file_id":[7,8]})")},
        {"HistoryPlanGet", 2622, R"({"record_type":1,"tt":[{"days":[1]},{"week_day":[2]}],"enable":1})",
         R"({"channel":1})", "record_type: 1 tt { days: 1 } tt { week_day: 2 } enable: 1", "", 49,
         Call(&LConnHistoryPlanGet, R"({"channel":1})")},
        {"HistoryPlanSet", 2621, "{}", R"({"channel":1,"record_type":2,"tt":[{"days":[5]}],"enable":1})", "", "", 49,
         Call(&LConnHistoryPlanSet, R"({"channel":1,"record_type":2,"tt":[{"days":[5]}],"enable":1})")},
        {"MotionzoneGet", 2642,
         R"({"mz":"AQ==","points":[{"leftup_x":1,"leftup_y":2,"rightdown_x":3,"rightdown_y":4}]})", R"({"channel":1})",
         R"(mz: "\001" points { leftup_x: 1 leftup_y: 2 rightdown_x: 3 rightdown_y: 4 })", "", 49,
         Call(&LConnMotionzoneGet, R"({"channel":1})")},
        {"MotionzoneSet", 2641, "{}",
         R"({"channel":1,"mz":"Ag==","points":[{"leftup_x":5,"leftup_y":6,"rightdown_x":7,"rightdown_y":8},{"leftup_x":9}]})",
         "", "", 49,
         Call(&LConnMotionzoneSet, R"({"channel":1,"mz":"Ag==","points":[{"leftup_x":5,"leftup_y":6,"rightdown_x":7,)"
                                   R"("rightdown_y":8},{"leftup_x":9}]})")},
        {"NotifyGet", 2640, R"({"states":1,"tt":{"days":[3]},"level":2})", R"({"channel":1})",
         "states: 1 tt { days: 3 } level: 2", "", 49, Call(&LConnNotifyGet, R"({"channel":1})")},
        {"NotifySet", 2639, "{}", R"({"channel":1,"states":1,"tt":{"days":[4]},"level":2})", "", "", 49,
         Call(&LConnNotifySet, R"({"channel":1,"states":1,"tt":{"days":[4]},"level":2})")},
        {"PirGet", 2666, R"({"pirs":[{"num":1,"level":2},{"num":2,"level":3}]})", R"({"channel":1})",
         "pirs { num: 1 level: 2 } pirs { num: 2 level: 3 }", "", 49, Call(&LConnPirGet, R"({"channel":1})")},
        {"PirSet", 2665, "{}", R"({"channel":1,"pir":{"num":1,"level":4}})", "", "", 49,
         Call(&LConnPirSet, R"({"channel":1,"pir":{"num":1,"level":4}})")},
        {"PspList", 2645, R"({"psps":[{"psp_id":1,"psp_name":"door","is_def":true}]})", R"({"channel":1})",
         R"(psps { psp_id: 1 psp_name: "door" is_def: true })", "", 49, Call(&LConnPspList, R"({"channel":1})")},
        {"StorageInfo", 2653, R"({"status":1,"total_size":100,"use_size":40})", R"({"channel":1})",
         "status: 1 total_size: 100 use_size: 40", "", 49, Call(&LConnStorageInfo, R"({"channel":1})")},
        {"TimedcruiseGet", 2652, R"({"states":1,"mode":2,"tt":{"week_day":[1]},"interval":30})", R"({"channel":1})",
         "states: 1 mode: 2 tt { week_day: 1 } interval: 30", "", 49, Call(&LConnTimedcruiseGet, R"({"channel":1})")},
        {"TimedcruiseSet", 2651, "{}", R"({"channel":1,"states":1,"mode":2,"tt":{"days":[2]},"interval":60})", "", "",
         49, Call(&LConnTimedcruiseSet, R"({"channel":1,"states":1,"mode":2,"tt":{"days":[2]},"interval":60})")},
        {"VideoChanChange", 2668, R"({"render":[1,0]})", R"({"channel":[1,2]})", "render: 1 render: 0", "", 49,
         Call(&LConnVideoChanChange, R"({"channel":[1,2]})")},
        {"WifiAPGet", 2601, R"({"support":1,"wifis":[{"ssid":"a","qos":5,"encrypt":1},{"ssid":"b"}]})",
         R"({"channel":1})", R"(support: 1 wifis { ssid: "a" qos: 5 } wifis { ssid: "b" })", "", 49,
         Call(&LConnWifiAPGet, R"({"channel":1})")},
        {"WifiGet", 2603, R"({"support":1,"ssid":"home","qos":80})", R"({"channel":1})",
         R"(support: 1 ssid: "home" qos: 80)", "", 49, Call(&LConnWifiGet, R"({"channel":1})")},
    };
    return rows;
}

}  // namespace pellwin::logic::testing
