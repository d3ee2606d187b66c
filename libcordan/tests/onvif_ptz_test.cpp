// PTZ of an ONVIF camera against the fake: the request each type code sends
// with its numbers, presets and home position, the presets list, and
// refusals (a Fault with status 200 among them).
#include <gtest/gtest.h>

#include "onvif/onvifptz.h"
#include "onvif_camera.h"

using fake_onvif::CameraState;
using onvif_test::CameraTest;

namespace {

// Fetches the service addresses first, since PTZ requests go to /onvif/PTZ, and then clears the
// record of requests, so that only() sees nothing but the calls of the test.
class OnvifPtzTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        ASSERT_TRUE(device_->getServices());
        camera_->clearRequests();
    }

    // The one request the last call sent.
    fake_onvif::RecordedRequest only() {
        // Takes a copy before clearing, so the returned request outlives the camera's list. Use it
        // after each call under test: requests left over from an earlier call would make the count
        // fail. With no request the count fails too, and an empty request is returned instead of
        // reading the front of an empty list.
        const auto all = camera_->requests();
        EXPECT_EQ(all.size(), 1u);
        camera_->clearRequests();
        return all.empty() ? fake_onvif::RecordedRequest{} : all.front();
    }
};

}  // namespace

TEST_F(OnvifPtzTest, TypeCodesPickTheMove) {
    // Type 3 is continuous, 2 relative, 1 absolute, and the other codes tried, 0 and 7, stop.
    // Types 2 and 3 send the zoom only when x and y are both 0. With x -0.25, y 1 and z 0.7 just
    // the pan and tilt are sent and the 0.7 is dropped.
    const struct {
        int type;
        double x, y, z;
        const char* action;
        const char* element;  // "PanTilt" or "Zoom" under the move, "" for a stop
        // Expected attribute texts, compared as strings. Numbers have six significant digits, so
        // 0.333333333 is sent as 0.333333.
        const char* ax;
        const char* ay;
    } rows[] = {
        {3, 0, 0, 0.5, "ContinuousMove", "Zoom", "0.5", ""},
        {3, 0.5, 0, 0, "ContinuousMove", "PanTilt", "0.5", "0"},
        {3, -0.25, 1, 0.7, "ContinuousMove", "PanTilt", "-0.25", "1"},
        {2, 0, 0, 0, "RelativeMove", "Zoom", "0", ""},
        {2, 0.1, -0.2, 0, "RelativeMove", "PanTilt", "0.1", "-0.2"},
        {1, 0.333333333, -1, 0.5, "AbsoluteMove", "PanTilt", "0.333333", "-1"},
        {0, 0.5, 0.5, 0.5, "Stop", "", "", ""},
        {7, 0.5, 0.5, 0.5, "Stop", "", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.type) + " " + r.action + " " + r.element);
        EXPECT_TRUE(device_->ptzControl(static_cast<uchar>(r.type), "Profile_1", r.x, r.y, r.z));
        const auto req = only();
        EXPECT_EQ(req.target, "/onvif/PTZ");
        EXPECT_TRUE(req.tokenOk);
        EXPECT_EQ(req.soap.action, r.action);
        EXPECT_EQ(req.soap.argument("ProfileToken"), "Profile_1");
        // In a stop, PanTilt and Zoom are flags with text and not vectors with x and y, so the
        // attribute checks below do not apply.
        if (std::string(r.element).empty()) {
            EXPECT_EQ(req.soap.argument("PanTilt"), "true");
            EXPECT_EQ(req.soap.argument("Zoom"), "false");
            continue;
        }
        const fake_onvif::XmlNode* moved = req.soap.operation.find(r.element);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->attribute("x"), r.ax);
        if (std::string(r.element) == "PanTilt") {
            EXPECT_EQ(moved->attribute("y"), r.ay);
        }
        // Relative and continuous moves carry one of the two, absolute both.
        const bool both = std::string(r.action) == "AbsoluteMove";
        EXPECT_EQ(req.soap.operation.find(std::string(r.element) == "Zoom" ? "PanTilt" : "Zoom") != nullptr, both);
    }
    // An absolute move with x and y at 0 still has to carry its zoom. The table above checks only
    // that the zoom element is present in an absolute move, and this checks its value.
    EXPECT_TRUE(device_->ptzControl(1, "Profile_1", 0, 0, 0.75));
    EXPECT_EQ(only().soap.operation.find("Zoom")->attribute("x"), "0.75");
}

TEST_F(OnvifPtzTest, PresetsAndHome) {
    const struct {
        int type;
        const char* token;
        const char* name;
        const char* action;
    } rows[] = {
        {0, "1", "", "GotoPreset"},   {1, "2", "porch", "SetPreset"}, {1, "", "", "SetPreset"},
        {2, "1", "", "RemovePreset"}, {3, "", "", "GotoHomePosition"}, {4, "", "", "SetHomePosition"},
    };
    // The fake keeps its presets from row to row, so the order matters: preset 1 is visited before
    // it is removed, and the list read after the loop is the sum of all rows.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.action);
        EXPECT_TRUE(device_->ptzPreset(static_cast<uchar>(r.type), "Profile_1", r.token, r.name));
        const auto req = only();
        EXPECT_EQ(req.soap.action, r.action);
        EXPECT_EQ(req.soap.argument("ProfileToken"), "Profile_1");
        if (r.type <= 2 && *r.token) {
            EXPECT_EQ(req.soap.argument("PresetToken"), r.token);
        }
        if (r.type == 1) {
            // Without a token there is no PresetToken element, and the name goes empty.
            EXPECT_EQ(req.soap.operation.find("PresetToken") != nullptr, *r.token != '\0');
            ASSERT_NE(req.soap.operation.find("PresetName"), nullptr);
            EXPECT_EQ(req.soap.argument("PresetName"), r.name);
        }
    }
    // The camera stored them: preset 2 renamed, a new one without a name, preset 1 gone.
    const QList<OnvifPresetInfo> presets = device_->getPresets("Profile_1");
    ASSERT_EQ(presets.size(), 2);
    EXPECT_EQ(presets[0].token, "2");
    EXPECT_EQ(presets[0].name, "porch");
    EXPECT_DOUBLE_EQ(presets[0].x, 0.2);
    EXPECT_DOUBLE_EQ(presets[0].y, -0.2);
    EXPECT_DOUBLE_EQ(presets[0].z, 0.02);
    // The preset stored without a token got this one from the camera. Its name was sent as an
    // empty element, so it reads as empty and does not get a substitute name.
    EXPECT_EQ(presets[1].token, "3");
    EXPECT_EQ(presets[1].name, "");

    camera_->clearRequests();
    // Codes above 4 are refused before anything is sent. This differs from ptzControl(), where the
    // unknown code 7 sends a stop.
    EXPECT_FALSE(device_->ptzPreset(5, "Profile_1", "1", "x"));
    EXPECT_FALSE(device_->ptzPreset(255, "Profile_1"));
    EXPECT_EQ(camera_->requestCount(), 0u);
}

TEST_F(OnvifPtzTest, PresetsWithoutNameAndEscapedValues) {
    camera_->updateState([](CameraState& s) {
        s.presets = {{"a", std::nullopt, 0, 0, 0}, {"b", std::string("<gate> & door"), 1, 0.5, 0.25}};
    });
    const QList<OnvifPresetInfo> presets = device_->getPresets("Profile_1");
    ASSERT_EQ(presets.size(), 2);
    // A preset with no name at all gets a substitute. The number in it is not the zero-based place
    // in the list, as this preset is at index 0.
    EXPECT_EQ(presets[0].name, "ptz1");
    EXPECT_EQ(presets[1].name, "<gate> & door");
    EXPECT_EQ(presets[1].z, 0.25);

    EXPECT_TRUE(device_->ptzPreset(1, "Profile_1", "b", "a<&>\"'%3"));
    EXPECT_EQ(camera_->state().presets[1].name.value_or(""), "a<&>\"'%3");
    EXPECT_TRUE(device_->ptzControl(3, "Pro<&>file", 0.5, 0, 0));
    EXPECT_EQ(camera_->requests().back().soap.argument("ProfileToken"), "Pro<&>file");
}

TEST_F(OnvifPtzTest, RefusalsGiveFalse) {
    camera_->setFault("ContinuousMove", {200, "ter:InvalidArgVal", "no such profile"});
    // The status is 200, so the refusal can only be seen in the body. The Stop below is refused
    // with status 500 and gives the same false.
    EXPECT_FALSE(device_->ptzControl(3, "Profile_9", 0.5, 0, 0));
    camera_->setFault("GotoPreset", {200, "ter:InvalidArgVal", "no such preset"});
    EXPECT_FALSE(device_->ptzPreset(0, "Profile_1", "99"));
    camera_->setFault("Stop", {500, "ter:ActionFailed", "busy"});
    EXPECT_FALSE(device_->ptzControl(0, "Profile_1", 0, 0, 0));
    // An unknown preset token: the camera's own refusal.
    EXPECT_FALSE(device_->ptzPreset(2, "Profile_1", "99"));
    camera_->setFault("GetPresets", {200, "ter:ActionFailed", "busy"});
    // A refused list looks the same as a camera without presets: both are empty.
    EXPECT_TRUE(device_->getPresets("Profile_1").isEmpty());
}
