#pragma once
// What the tests of the LAN front end and the Drevik device share: fresh keys
// in a settings file, a runtime of the case's own with its front end
// started, fake cameras on 127.0.0.1, devices of that runtime set up to log
// in to them and registered with it, the captured log, and reading frames
// back from a device's live queues.
#include <gtest/gtest.h>

#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tarvlog/captureappender.h>

#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "fake_drevik_camera/camera.h"
#include "fake_drevik_camera/generated_keys.h"
#include "lantestruntime.h"
#include "testsupport/wait.h"

namespace lantest {

using Clock = std::chrono::steady_clock;

// The account of every fake camera; no log line may hold the password.
inline const char* const kUser = "admin";
inline const char* const kPassword = "Cam-Pass-7391";

using ostrel::testsupport::waitUntil;

// A search record of a camera offering the Drevik transport.
WyvDevSrchUserData drevikRecord(uint32_t mirvpVersion = 0x20002, const char* firmware = "V1.12.55");

// The requests the camera received with `command`, in order.
std::vector<fake_drevik::Request> requestsOf(const fake_drevik::Camera& camera, uint32_t command);

// One packet of a live queue, taken apart.
struct QueuedFrame {
    uint32_t kind = 0;  // below 4 video, 4 audio
    uint32_t length = 0;
    int32_t codec = 0;
    int32_t field16 = 0;  // video width, audio sample rate
    int32_t field24 = 0;  // video further field, audio channels
    int64_t timestamp = 0;
    std::vector<uint8_t> bytes;  // the frame, from offset 48
};

// Reads one packet through readLiveFrame; false on any result but 0 or a
// null (wake-up) packet.
bool readFrame(DeviceAbstract& device, int channel, int stream, QueuedFrame& out, int timeoutMs = 3000);
// Takes a packet apart and frees it; false for a null or short packet.
bool unpackFrame(AVPacket*& packet, QueuedFrame& out);
// The same through vodReadFrame and vodReadDLFrame; an end of recording
// reads as a frame of length 0.
bool readVodFrame(DeviceAbstract& device, unsigned channel, QueuedFrame& out, int timeoutMs = 3000);
bool readDownloadFrame(DrevikDeviceImpl& device, unsigned channel, QueuedFrame& out, int timeoutMs = 3000);

// The keys of the test process, written at the first call. libdrevik's
// streams service reads them once, at its first start in the process, so
// every case of a program shares them.
const fake_drevik::GeneratedKeys& processKeys();

// Makes a QCoreApplication when the process has none (the alarm timers fire
// only then); the main thread never runs its loop.
void ensureCoreApplication();

class DrevikDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The front end's options for this case; change before SetUp runs. A
    // lost camera shows after about 6 s, a busy machine's delays do not.
    WyvLanTestOptions options_{false, 2, 3};

    // The case's runtime, its front end and its alarm clock.
    LanTestRuntime& lan() { return *lan_; }
    WyvLanNetSdkImpl& sdk() { return lan_->sdk(); }
    // The front end stops; the devices stay registered and open.
    void stopFrontEnd() { lan_->stop(); }

    // A device for `camera`, registered with the front end until the case ends.
    QSharedPointer<DrevikDeviceImpl> makeDevice(const fake_drevik::Camera& camera, int channels = 1,
                                                int streams = 2, const WyvDevSrchUserData& record = drevikRecord());
    // The same, connected; null (with a failure) when connect does not give 0.
    QSharedPointer<DrevikDeviceImpl> connectedDevice(const fake_drevik::Camera& camera, int channels = 1,
                                                     int streams = 2,
                                                     const WyvDevSrchUserData& record = drevikRecord());
    void unregister(const QSharedPointer<DrevikDeviceImpl>& device);

    // Captured messages (library lines and "cordan" lines, the tag included).
    QStringList logMessages() const;
    int logCount(const QString& needle) const;
    // True when no captured line holds the cameras' password.
    bool passwordNeverLogged() const;

    const fake_drevik::GeneratedKeys& keys_ = processKeys();
    std::unique_ptr<ScopedLogCapture> log_;
    std::unique_ptr<LanTestRuntime> lan_;
    std::vector<QSharedPointer<DrevikDeviceImpl>> devices_;
};

}  // namespace lantest
