// The API units built so far, in the order of ApiCommands, for code that
// handles every unit alike (registration, tests): X(<Cmd>) per unit. The
// includes are the user's, so a program pulls in only the parts it needs.
#pragma once

#define PELLWIN_API_UNITS(X) \
    X(AddDevices)            \
    X(ClearDeviceAll)        \
    X(CloseDevice)           \
    X(AVQueueClear)          \
    X(ConnAudioPlay)         \
    X(ConnAudioPause)        \
    X(ConnChanState)         \
    X(ConnAlarmGet)          \
    X(ConnAlarmSet)          \
    X(ConnConfigGet)         \
    X(ConnCustomCmd)         \
    X(ConnDirCreate)         \
    X(ConnDirDel)            \
    X(ConnDirEdit)           \
    X(ConnDirList)           \
    X(ConnBleWifiGet)        \
    X(ConnBleWifiPut)        \
    X(ConnBleWifiResp)
