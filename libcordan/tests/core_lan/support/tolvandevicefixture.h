#pragma once
// What the tests of the Tolvan device share: a settings file of the test
// process (a camera port of its own, held while the process runs, random
// digest texts and a random device-file key), a runtime of the case's own
// with libdrevik and libtolvan started, fake Tolvan cameras on addresses of
// 127.0.0.0/8 at that port, devices of that runtime set up to log in to them
// and registered with it, and the captured log.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tarvlog/captureappender.h>

#include "core_lan/tolvandeviceimpl.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "drevikdevicefixture.h"
#include "fake_tolvan_camera.h"
#include "support/devicefilegen.h"

namespace lantest {

// The account of every fake Tolvan camera; no log line may hold the password.
inline const char* const kTolvanUser = "admin";
inline const char* const kTolvanPassword = "Tlv-Pass-5826";

// The settings of this test process, written and loaded at the first call.
struct TolvanSettings {
    int cameraPort = 0;
    QByteArray deviceFileKey;
    // Further "name = value" lines go into the file, which is loaded again.
    static const TolvanSettings& get(const std::string& extraLines = std::string());
};

// A search record of a camera offering the Tolvan transport (bit 0x10).
WyvDevSrchUserData tolvanRecord(const char* firmware = "V1.06.57", int streamsPerChannel = 2);

// A firmware image of `plain` as the client hands it over: through the check.
QByteArray tolvanCheckedImage(const QByteArray& plain, const devicefiles::FirmwareLayout& layout = {});
// A configuration (kind 0) or custom (kind 1) file of `plain`, checked and so
// kept for the imports; false when the check refused it.
bool keepCheckedFile(int kind, const QByteArray& plain, const devicefiles::FileLayout& layout = {});

// The data frames a camera received with (major, minor), in order.
std::vector<fake_tolvan::Frame> commandsOf(fake_tolvan::FakeTolvanCamera& camera, uint8_t major, uint8_t minor);
// Every command (data frame with a cookie) a camera received.
std::vector<fake_tolvan::Frame> commandsOf(fake_tolvan::FakeTolvanCamera& camera);

class TolvanDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The front end's options; change before SetUp runs. A lost connection
    // is dialled again after a second.
    WyvLanTestOptions options_ = [] {
        WyvLanTestOptions o;
        o.tolvanReconnectSeconds = 1;
        return o;
    }();

    LanTestRuntime& lan() { return *lan_; }
    WyvLanNetSdkImpl& sdk() { return lan_->sdk(); }
    // The front end stops; the devices stay registered and open.
    void stopFrontEnd() { lan_->stop(); }

    // A camera on an address of its own, started; `configure` may change its
    // settings first.
    fake_tolvan::FakeTolvanCamera& makeCamera(
        const std::function<void(fake_tolvan::FakeTolvanCamera::Config&)>& configure = {});
    // A device for `camera`, registered with the front end until the case ends.
    QSharedPointer<TolvanDeviceImpl> makeDevice(const fake_tolvan::FakeTolvanCamera& camera, int channels = 1,
                                                int streams = 2, const WyvDevSrchUserData& record = tolvanRecord());
    // The same, connected: status 1; null (with a failure) otherwise.
    QSharedPointer<TolvanDeviceImpl> connectedDevice(const fake_tolvan::FakeTolvanCamera& camera, int channels = 1,
                                                     int streams = 2,
                                                     const WyvDevSrchUserData& record = tolvanRecord());
    // Opens the stream and waits until it is logged in and its media were
    // switched off again (mask 0 at the camera, flag clear).
    bool openedStream(TolvanDeviceImpl& device, fake_tolvan::FakeTolvanCamera& camera, int channel, int stream);
    void unregister(const QSharedPointer<TolvanDeviceImpl>& device);

    // Captured messages of the "cordan" category, the tag included.
    QStringList logMessages() const;
    int logCount(const QString& needle) const;
    // True when no captured line holds the cameras' password.
    bool passwordNeverLogged() const;
    void clearLog();

    std::unique_ptr<ScopedLogCapture> log_;
    std::unique_ptr<LanTestRuntime> lan_;
    std::vector<std::unique_ptr<fake_tolvan::FakeTolvanCamera>> cameras_;
    std::vector<QSharedPointer<TolvanDeviceImpl>> devices_;
};

}  // namespace lantest
