#include "drevikdevicefixture.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <thread>

#include "core_base/wyvavpacket.h"

namespace lantest {

WyvDevSrchUserData drevikRecord(uint32_t mirvpVersion, const char* firmware) {
    WyvDevSrchUserData r;
    r.netProtocolSet = 0x80 | 0x37;
    r.mirvpVersion = static_cast<int>(mirvpVersion);
    std::strncpy(r.softwareVersion, firmware, sizeof r.softwareVersion - 1);
    std::strncpy(r.serialNo, "DK0000000001", sizeof r.serialNo - 1);
    return r;
}

std::vector<fake_drevik::Request> requestsOf(const fake_drevik::Camera& camera, uint32_t command) {
    std::vector<fake_drevik::Request> out;
    for (const fake_drevik::Request& r : camera.requests())
        if (r.head.command == command) out.push_back(r);
    return out;
}

bool readFrame(DeviceAbstract& device, int channel, int stream, QueuedFrame& out, int timeoutMs) {
    AVPacket* packet = nullptr;
    if (device.readLiveFrame(channel, stream, packet, timeoutMs) != Success) return false;
    return unpackFrame(packet, out);
}

bool readVodFrame(DeviceAbstract& device, unsigned channel, QueuedFrame& out, int timeoutMs) {
    AVPacket* packet = nullptr;
    if (device.vodReadFrame(channel, packet, timeoutMs) != Success) return false;
    return unpackFrame(packet, out);
}

bool readDownloadFrame(DrevikDeviceImpl& device, unsigned channel, QueuedFrame& out, int timeoutMs) {
    AVPacket* packet = nullptr;
    if (device.vodReadDLFrame(channel, packet, timeoutMs) != Success) return false;
    return unpackFrame(packet, out);
}

bool unpackFrame(AVPacket*& packet, QueuedFrame& out) {
    if (!packet) return false;
    auto field = [&](int offset, auto& value) { std::memcpy(&value, packet->data + offset, sizeof value); };
    bool ok = packet->size >= WyvFrameHeaderSize;
    if (ok) {
        field(4, out.kind);
        field(8, out.length);
        field(12, out.codec);
        field(16, out.field16);
        field(24, out.field24);
        field(32, out.timestamp);
        ok = static_cast<int64_t>(out.length) + WyvFrameHeaderSize <= packet->size;
        if (ok) out.bytes.assign(packet->data + WyvFrameHeaderSize, packet->data + WyvFrameHeaderSize + out.length);
    }
    wyvav_packet_free(&packet);
    return ok;
}

const fake_drevik::GeneratedKeys& processKeys() {
    // Lives for the process, like the service that read them.
    static const fake_drevik::GeneratedKeys* const keys = new fake_drevik::GeneratedKeys;
    return *keys;
}

void ensureCoreApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "cordan_lan_tests";
    static char* argv[] = {name, nullptr};
    // Lives for the process: the alarm timers' thread outlives every case.
    static QCoreApplication* const app = new QCoreApplication(argc, argv);
    (void)app;
}

void DrevikDeviceTest::SetUp() {
    ensureCoreApplication();
    log_ = std::make_unique<ScopedLogCapture>(QStringList{QStringLiteral("cordan")});
    lan_ = std::make_unique<LanTestRuntime>();
    ASSERT_EQ(lan_->start(options_), Success);
}

void DrevikDeviceTest::TearDown() {
    // What the device and the library said, to tell a failure's story.
    if (HasFailure())
        for (const QString& line : logMessages()) std::fprintf(stderr, "log: %s\n", qPrintable(line));
    // The front end's release closes the devices still open. The library
    // reports each end later, to the user data of the connect: the address
    // of this case's device, which a device of the next case may have, so
    // the reports are waited for here.
    QStringList ends;
    for (const auto& device : devices_)
        if (device && device->getHandle()) ends << QString::asprintf("con relt [%p", device->getHandle());
    if (lan_) lan_->release();
    for (const QString& end : ends) waitUntil([&] { return logCount(end) > 0; });
    for (const auto& device : devices_) unregister(device);
    devices_.clear();
    lan_.reset();
}

QSharedPointer<DrevikDeviceImpl> DrevikDeviceTest::makeDevice(const fake_drevik::Camera& camera, int channels,
                                                              int streams, const WyvDevSrchUserData& record) {
    QSharedPointer<DrevikDeviceImpl> device(new DrevikDeviceImpl(channels, streams, lan_->lan()));
    device->setParam(QStringLiteral("127.0.0.1"), camera.port());
    device->setUserName(QString::fromUtf8(kUser));
    device->setPassword(QString::fromUtf8(kPassword));
    device->setUserData(record);
    lan_->registerDevice(device);
    devices_.push_back(device);
    return device;
}

QSharedPointer<DrevikDeviceImpl> DrevikDeviceTest::connectedDevice(const fake_drevik::Camera& camera, int channels,
                                                                   int streams, const WyvDevSrchUserData& record) {
    QSharedPointer<DrevikDeviceImpl> device = makeDevice(camera, channels, streams, record);
    const WyvRetError rc = device->connect(3, 20);
    EXPECT_EQ(rc, Success) << "connect to the fake camera";
    return rc == Success ? device : QSharedPointer<DrevikDeviceImpl>();
}

void DrevikDeviceTest::unregister(const QSharedPointer<DrevikDeviceImpl>& device) {
    if (device && lan_) lan_->unregisterDevice(device.data());
}

QStringList DrevikDeviceTest::logMessages() const { return log_ ? (*log_)->messages() : QStringList(); }

int DrevikDeviceTest::logCount(const QString& needle) const { return log_ ? (*log_)->count(needle) : 0; }

bool DrevikDeviceTest::passwordNeverLogged() const { return logCount(QString::fromUtf8(kPassword)) == 0; }

}  // namespace lantest
