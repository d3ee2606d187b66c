/*
 * Turns a stored device row into a device object, by way of the same kind of record that a device
 * search delivers. isRestorable is the check to make before deviceOf, which passes the row's
 * channel and stream counts on without testing them.
 */
#include "storeddevicerecord.h"

#include <algorithm>
#include <cstring>

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "ipc/ipcsearchworker_record.h"
#include "onvif/onvifdefaults.h"
#include "tarvlog/logger.h"

namespace storeddevice {

namespace {

// Copies at most N bytes of UTF-8 and fills the rest with zeros. In a field of 4, "ab" becomes a,
// b, 0, 0, while "abcdef" becomes a, b, c, d with no closing zero, so a field has to be read by
// its size.
template <size_t N>
void putCut(char (&field)[N], const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::memset(field, 0, N);
    std::memcpy(field, bytes.constData(), std::min<size_t>(size_t(bytes.size()), N));
}

QString groupOf(const DbDevice &row)
{
    QString group = row.basic.DeviceGroup.isEmpty() ? QStringLiteral("Default") : row.basic.DeviceGroup;
    IPCHelper::translateDefaultGroupName(group);
    return group;
}

// Defined by exclusion: a protocol value outside these three counts as ONVIF, an unknown one
// included.
bool isOnvif(int protocol)
{
    return protocol != ProtoTolvan && protocol != ProtoDrevik && protocol != ProtoQorv;
}

}  // namespace

WyvDevSrchUserData searchRecordOf(const DbDevice &row)
{
    const DeviceBasic &basic = row.basic;
    const DeviceAdvanced &advanced = row.advanced;
    WyvDevSrchUserData record;
    putCut(record.address, basic.IPAddress);
    putCut(record.submask, basic.NetMask);
    putCut(record.gateway, basic.Gateway);
    putCut(record.dns, basic.DNS);
    putCut(record.serialNo, basic.SN);
    putCut(record.deviceModel, basic.Model);
    putCut(record.deviceModel2, basic.ModelFixed);
    putCut(record.cloudId, basic.ID);
    putCut(record.softwareVersion, basic.Version);
    // A type other than exactly "NVR", an empty one too, is taken as a camera.
    record.deviceType = basic.Type == QLatin1String("NVR") ? WyvDeviceTypeNvr : WyvDeviceTypeIpc;
    record.netProtocolSet = advanced.ProtocolSet;
    record.mirvpVersion = advanced.MIRVPVersion;
    record.searchSource = advanced.LanSrv;
    record.lensCount = advanced.LensCount;
    record.channelNum = advanced.ChannelCount;
    record.streamCount = advanced.StreamCount;
    record.cmdProtocol = advanced.NetSdkProto;
    record.p2pType = advanced.P2PType;
    // The row keeps no port; an ONVIF camera's is the one discovery gave it.
    if (isOnvif(advanced.NetSdkProto)) {
        record.rtspPort = OnvifDefaults::rtspPort();
    }
    return record;
}

// Both counts must lie between 1 and their limit, the limit included. A row outside that range is
// logged and refused.
bool isRestorable(const DbDevice &row)
{
    const DeviceAdvanced &advanced = row.advanced;
    if (advanced.ChannelCount < 1 || advanced.ChannelCount > searchrecord::kMaxChannels || advanced.StreamCount < 1
        || advanced.StreamCount > searchrecord::kMaxStreams) {
        LOG_CWARNING("main").noquote() << "(frmostrel)"
                                       << QStringLiteral("[%1] stored with %2 channels and %3 streams, not restored")
                                              .arg(row.basic.SN)
                                              .arg(advanced.ChannelCount)
                                              .arg(advanced.StreamCount);
        return false;
    }
    return true;
}

IPCHelper::DevicePtr deviceOf(const DbDevice &row)
{
    const DeviceAdvanced &advanced = row.advanced;
    auto dev = IPCHelper::DevicePtr::create(static_cast<WyvLanP2PCmdProto>(advanced.NetSdkProto),
                                            advanced.ChannelCount, advanced.StreamCount);
    dev->setUserData(searchRecordOf(row));
    dev->setLan(true);
    dev->setUserName(row.basic.UserName);
    dev->setPassword(row.basic.Password);
    dev->setGroupName(groupOf(row));
    // Must follow the row's own credentials, since it replaces them. It applies to one protocol
    // only; other devices keep the stored name and password even during a factory test.
    if (AppData::EnableFactoryTest.load() != 0 && dev->getCmdProtocol() == ProtoTolvan) {
        dev->setUserName(AppData::factoryTestUserName());
        dev->setPassword(AppData::factoryTestPassword());
    }
    dev->setAlias(row.basic.DeviceName);
    dev->setParam(row.basic.IPAddress, 0);
    return dev;
}

}  // namespace storeddevice
