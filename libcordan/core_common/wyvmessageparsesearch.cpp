// The search answer and system information of one device.
#include <cstring>

#include "core_base/wyvtickcount.h"
#include "core_common/jsonreader.h"
#include "core_common/msgpslog.h"
#include "core_common/wyvmessageparse.h"

using namespace msgps;

namespace {

int fail(int reason) {
    logError(QStringLiteral(" throw %1").arg(reason));
    return -1;
}

template <size_t N>
bool readTextInto(const cJSON* root, const char* key, char (&out)[N]) {
    const char* text = nullptr;
    if (!readText(root, key, text)) return false;
    copyText(out, text);
    return true;
}

// A number member, or `absent` when the key is missing.
int32_t intOr(const cJSON* root, const char* key, int32_t absent) {
    int32_t value = absent;
    readInt(root, key, value);
    return value;
}

int netTypeOfInterface(const char* name) {
    if (std::strcmp(name, "eth0") == 0) return 1;
    if (std::strcmp(name, "wlan0") == 0) return 2;
    if (std::strcmp(name, "usb0") == 0) return 4;
    return 0;
}

}  // namespace

int WyvMessageParse::parseLanSearchData(const char* text, int length, WyvDevSrchUserData& r) {
    const JsonDocument doc(text, length);
    const cJSON* root = doc.root();
    if (root == nullptr) {
        logError(QStringLiteral("invalid msg [%1]").arg(QString::fromUtf8(doc.text().c_str())));
        return fail(1);
    }

    // Required members, in the order the answer is checked.
    const char* deviceType = nullptr;
    if (!readText(root, "DeviceType", deviceType)) return fail(5);
    if (std::strcmp(deviceType, "IPC") == 0) {
        r.deviceType = WyvDeviceTypeIpc;
    } else if (std::strcmp(deviceType, "NVR") == 0) {
        r.deviceType = WyvDeviceTypeNvr;
    } else {
        return fail(10);
    }
    if (!readTextInto(root, "SerialNo", r.serialNo)) return fail(15);
    if (!readTextInto(root, "CloudID", r.cloudId)) return fail(20);
    if (!readTextInto(root, "DeviceModel", r.deviceModel)) return fail(25);
    readTextInto(root, "DeviceModel2", r.deviceModel2);
    if (!readTextInto(root, "DeviceName", r.deviceName)) return fail(30);
    if (!readInt(root, "DHCP", r.dhcp)) return fail(35);
    if (!readTextInto(root, "Address", r.address)) return fail(40);
    if (!readTextInto(root, "Submask", r.submask)) return fail(45);
    if (!readTextInto(root, "GateWay", r.gateway)) return fail(50);
    if (!readTextInto(root, "DNS", r.dns)) return fail(55);
    if (!readTextInto(root, "MAC", r.mac)) return fail(60);
    r.reserved = 0;
    if (!readTextInto(root, "SoftwareVersion", r.softwareVersion)) return fail(70);

    // Optional members; some have their own value for "absent".
    r.qwtEnable = intOr(root, "QWTEnable", -1);
    r.ipAdaptive = intOr(root, "IPAdaptive", 0);
    r.lampType = intOr(root, "LampType", -1);
    r.dayNightSwitch = intOr(root, "DayNightSwitch", -1);
    readInt(root, "P2PEnable", r.p2pEnable);
    readTextInto(root, "P2PPID", r.p2pPid);
    readTextInto(root, "P2PQRCode", r.p2pQrCode);
    readUInt64(root, "DeviceRunTime", r.deviceRunTime);
    r.ethSupport = intOr(root, "EthSupport", 0);
    r.wifiSupport = intOr(root, "WifiSupport", 0);
    r.cellularSupport = intOr(root, "CellularSupport", 0);
    r.lensCount = intOr(root, "LensCount", 1);

    r.netType = 0;
    const char* netInterface = nullptr;
    if (readText(root, "NetInterface", netInterface)) r.netType = netTypeOfInterface(netInterface);

    r.rtspPort = intOr(root, "RTSPPort", 554);
    r.httpPort = intOr(root, "HTTPPort", 80);
    r.streamCount = intOr(root, "StreamCount", 2);
    readInt(root, "NetProtocolSet", r.netProtocolSet);
    readInt(root, "P2PType", r.p2pType);

    int32_t netTypeSet = 0;
    if (readInt(root, "NetTypeSet", netTypeSet)) {
        if (netTypeSet & 0x1) r.ethSupport = 1;
        if (netTypeSet & 0x2) r.wifiSupport = 1;
        if (netTypeSet & 0x4) r.cellularSupport = 1;
    }
    readInt(root, "NetType", r.netType);

    int32_t status = 0;
    if (readInt(root, "Status", status)) {
        if (status & 0x1) r.qwtEnable = 1;
        if (status & 0x4) r.p2pEnable = 1;
        if (status & 0x8) r.factoryTestMode = 1;
        r.statusFlag5 = (status >> 5) & 1;
    } else {
        // Cameras too old to report a status are in factory test mode.
        r.factoryTestMode = 1;
    }

    r.streamNumPerChannel = intOr(root, "StreamNumPerChannel", 2);
    r.channelNum = 1;
    if (!readInt(root, "ChannelNum", r.channelNum)) {
        if (r.streamNumPerChannel > 0 && r.streamCount >= r.streamNumPerChannel)
            r.channelNum = r.streamCount / r.streamNumPerChannel;
    }
    r.mirvpVersion = intOr(root, "MIRVPVersion", 65537);
    r.odm = intOr(root, "ODM", 1);

    r.foundAt = WyvTickCount::now();
    return 0;
}
