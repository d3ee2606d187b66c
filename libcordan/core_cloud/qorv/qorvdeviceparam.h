#pragma once
// QorvDeviceParam: one cloud device of the account, as the device lists
// fill it and as the cloud device object holds it. A value record; it
// travels in queued signals as the meta type "QorvDeviceParam".
#include <QMetaType>
#include <QString>

#include <cstdint>

struct QorvDeviceParam {
    QString did;             // "did": the cloud device id
    QString hwVer;           // "hw_ver"
    QString swVer;           // "sw_ver"
    int32_t netQuality = 0;  // "net_quality"
    QString timeZone;        // "time_zone"
    QString localSlat;       // "local_slat"
    int32_t onoffLine = 1;   // 2 online, 1 offline, 0 no state read
    QString modelCode;       // "model_code" or "mcode"
    QString name;            // "name"
    QString modelName;       // "model_name"
    QString ownerUid;        // "owner_uid"
    int32_t shareState = 0;  // "share_state"
    uint64_t lastOnlineMs = 0;  // "last_onlinems"
    int32_t ties = 0;        // "ties"
    QString ownerAccount;    // "owner_account"
    uint64_t foundTick = 0;  // milliseconds since system start, when parsed
};

Q_DECLARE_METATYPE(QorvDeviceParam)
