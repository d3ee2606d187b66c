// The agent API's commands: (command id, name) in id order, the order in
// which the front ends register them. Every unit's kCmdID and kCmdName match
// its row (the tests check each unit under useragent/ against it).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pellwin::useragent {

struct ApiCommand {
    uint64_t id;
    std::string_view name;  // the unit, its package and its folder
};

inline constexpr std::array ApiCommands{
    ApiCommand{350001, "CreateSession"},
    ApiCommand{350002, "DestroyedSession"},
    ApiCommand{350003, "SetLog"},
    ApiCommand{350004, "AddDevices"},
    ApiCommand{350005, "RemoveDevices"},
    ApiCommand{350006, "ClearDeviceAll"},
    ApiCommand{350007, "UADiscovery"},
    ApiCommand{350008, "DetectNetwork"},
    ApiCommand{350009, "OpenDevice"},
    ApiCommand{350010, "CloseDevice"},
    ApiCommand{350011, "AVQueueClear"},
    ApiCommand{350100, "RegisterCallback"},
    ApiCommand{350102, "GetAVQueue"},
    ApiCommand{350150, "WriteAVData"},
    ApiCommand{350151, "WriteCustomerData"},
    ApiCommand{350152, "WriteFileData"},
    ApiCommand{350200, "ConnVideoPlay"},
    ApiCommand{350201, "ConnVideoPause"},
    ApiCommand{350202, "ConnAudioPlay"},
    ApiCommand{350203, "ConnAudioPause"},
    ApiCommand{350204, "ConnTalkbackPlay"},
    ApiCommand{350205, "ConnTalkbackPause"},
    ApiCommand{350206, "ConnVideoQosSet"},
    ApiCommand{350207, "ConnChanState"},
    ApiCommand{350208, "ConnVideoChanChange"},
    ApiCommand{350209, "ConnHistoryPlanSet"},
    ApiCommand{350210, "ConnHistoryPlanGet"},
    ApiCommand{350211, "ConnHistoryDays"},
    ApiCommand{350212, "ConnHistoryDayList"},
    ApiCommand{350213, "ConnHistoryThumGet"},
    ApiCommand{350214, "ConnHistoryPlay"},
    ApiCommand{350215, "ConnHistoryPause"},
    ApiCommand{350216, "ConnHistoryDel"},
    ApiCommand{350218, "ConnAlarmGet"},
    ApiCommand{350219, "ConnAlarmSet"},
    ApiCommand{350220, "ConnConfigGet"},
    ApiCommand{350221, "ConnCustomCmd"},
    ApiCommand{350222, "ConnEventRecordGet"},
    ApiCommand{350223, "ConnEventRecordSet"},
    ApiCommand{350224, "ConnFileStart"},
    ApiCommand{350225, "ConnFileStop"},
    ApiCommand{350226, "ConnFirmwareNotify"},
    ApiCommand{350227, "ConnFlipGet"},
    ApiCommand{350228, "ConnFlipSet"},
    ApiCommand{350229, "ConnGetNetworkInfo"},
    ApiCommand{350230, "ConnIRCutGet"},
    ApiCommand{350231, "ConnIRCutSet"},
    ApiCommand{350232, "ConnLedGet"},
    ApiCommand{350233, "ConnLedSet"},
    ApiCommand{350234, "ConnMotionzoneGet"},
    ApiCommand{350235, "ConnMotionzoneSet"},
    ApiCommand{350236, "ConnNotifyGet"},
    ApiCommand{350237, "ConnNotifySet"},
    ApiCommand{350238, "ConnPirGet"},
    ApiCommand{350239, "ConnPirSet"},
    ApiCommand{350240, "ConnPowerFreqGet"},
    ApiCommand{350241, "ConnPowerFreqSet"},
    ApiCommand{350242, "ConnPspAdd"},
    ApiCommand{350243, "ConnPspCall"},
    ApiCommand{350244, "ConnPspDel"},
    ApiCommand{350245, "ConnPspList"},
    ApiCommand{350246, "ConnPtzCtrl"},
    ApiCommand{350247, "ConnReboot"},
    ApiCommand{350248, "ConnReset"},
    ApiCommand{350249, "ConnScreenshot"},
    ApiCommand{350250, "ConnSecretGet"},
    ApiCommand{350251, "ConnSecretSet"},
    ApiCommand{350252, "ConnStorageFormat"},
    ApiCommand{350253, "ConnStorageInfo"},
    ApiCommand{350254, "ConnTimeGet"},
    ApiCommand{350255, "ConnTimeSet"},
    ApiCommand{350256, "ConnTimedcruiseGet"},
    ApiCommand{350257, "ConnTimedcruiseSet"},
    ApiCommand{350258, "ConnVolumeGet"},
    ApiCommand{350259, "ConnVolumeSet"},
    ApiCommand{350260, "ConnWifiGet"},
    ApiCommand{350261, "ConnWifiSet"},
    ApiCommand{350262, "ConnWifiAPGet"},
    ApiCommand{350263, "ConnDirCreate"},
    ApiCommand{350264, "ConnDirDel"},
    ApiCommand{350265, "ConnDirEdit"},
    ApiCommand{350266, "ConnDirList"},
    ApiCommand{350267, "ConnFileAdd"},
    ApiCommand{350268, "ConnFileDel"},
    ApiCommand{350269, "ConnFileEdit"},
    ApiCommand{350270, "ConnFileRecvRate"},
    ApiCommand{350271, "ConnFileThumList"},
    ApiCommand{350272, "ConnFileAttrSet"},
    ApiCommand{350273, "ConnExecIOTCMD"},
    ApiCommand{350274, "ConnOsdGet"},
    ApiCommand{350275, "ConnOsdSet"},
    ApiCommand{350276, "ConnLowPowerGet"},
    ApiCommand{350277, "ConnLowPowerSet"},
    ApiCommand{350278, "ConnGetFlv"},
    ApiCommand{350279, "ConnBleWifiGet"},
    ApiCommand{350280, "ConnBleWifiPut"},
    ApiCommand{350281, "ConnBleWifiResp"},
    ApiCommand{350282, "ConnQorvppEncode"},
    ApiCommand{350283, "ConnQorvppDecode"},
    ApiCommand{350285, "ConnGetConninfo"},
    ApiCommand{350300, "PlayCloudFile"},
    ApiCommand{350301, "PlayCloudByAlert"},
    ApiCommand{350350, "UAStartPush"},
    ApiCommand{350351, "UAStopPush"},
};

// The row of a command id; nullptr for an id that is no API command.
constexpr const ApiCommand* FindApiCommand(uint64_t id) {
    for (const auto& c : ApiCommands)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace pellwin::useragent
