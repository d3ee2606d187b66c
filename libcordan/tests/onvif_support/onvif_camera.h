#pragma once
// The ONVIF control tests' common ground: a fake camera on 127.0.0.1 with an
// account, a facade pointed at its device service, and the settings file
// that overrides the client's built-in ONVIF defaults.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_onvif_camera.h"
#include "onvif/onvifdevice.h"
#include "onvif_qt.h"
#include "ostrel/settings.h"

namespace onvif_test {

// Writes `values` as the settings file (mode 0600) of this test program and
// reloads the global store; the file is removed once read.
inline void installSettings(const std::map<std::string, std::string>& values) {
    char path[] = "/tmp/onvif-test-settings-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    fchmod(fd, 0600);
    close(fd);
    {
        std::ofstream out(path);
        for (const auto& v : values) out << v.first << " = " << v.second << "\n";
    }
    setenv("OSTREL_SETTINGS_FILE", path, 1);
    ostrel::settings::reloadGlobal();
    unlink(path);
}

// The requests of one operation (local name), in order.
inline std::vector<fake_onvif::RecordedRequest> requestsOf(const fake_onvif::FakeOnvifCamera& camera,
                                                           const std::string& action) {
    std::vector<fake_onvif::RecordedRequest> out;
    for (const auto& r : camera.requests())
        if (r.soap.action == action) out.push_back(r);
    return out;
}

class CameraTest : public ::testing::Test {
protected:
    static constexpr const char* kUser = "operator";
    static constexpr const char* kPassword = "Cam-pw&7<x>";

    void SetUp() override {
        app();
        qRegisterMetaType<OnvifEventInfo>("OnvifEventInfo");
        fake_onvif::FakeOnvifCamera::Config config;
        config.user = kUser;
        config.password = kPassword;
        camera_ = std::make_unique<fake_onvif::FakeOnvifCamera>(config);
        ASSERT_TRUE(camera_->start());
        network_ = std::make_unique<QNetworkAccessManager>();
        device_ = std::make_unique<OnvifDevice>(network_.get());
        device_->setDeviceData({kUser, kPassword, deviceUrl()});
    }

    void TearDown() override {
        device_.reset();
        // Replies the facade scheduled for deletion go now, not at exit.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        network_.reset();
        camera_.reset();
    }

    QString base() const { return QString::fromStdString(camera_->base()); }
    QString deviceUrl() const { return QString::fromStdString(camera_->deviceServiceUrl()); }

    std::unique_ptr<fake_onvif::FakeOnvifCamera> camera_;
    // The facades' requests go through it; it goes after them.
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<OnvifDevice> device_;
};

}  // namespace onvif_test
