#pragma once
// The camera's answers: SOAP 1.2 envelopes that bind every prefix they use on
// the envelope element, as cameras do, for the operations the client sends.
// Readings come from the camera's state; settings are checked and stored there.
#include <optional>
#include <string>
#include <vector>

#include "camera_state.h"
#include "soap_request.h"

namespace fake_onvif {

struct DeviceInformation {
    std::string manufacturer = "Fakevendor";
    std::string model = "FK-100";
    std::string firmwareVersion = "V1.2.3";
    std::string serialNumber = "FK100-0001";
    std::string hardwareId = "HW-7";
};

// One notification of PullMessages; an empty dataName leaves its data empty.
struct EventScript {
    std::string terminationTime = "2030-01-01T00:10:00Z";
    std::string sourceName = "VideoSourceConfigurationToken";
    std::string sourceValue = "VideoSourceToken_1";
    std::string dataName = "IsMotion";
    std::string dataValue = "true";
};

// One answer to PullMessages: the subscription's termination time and the
// notifications it carries (none, one or several).
struct PullScript {
    std::string terminationTime = "2030-01-01T00:10:00Z";
    std::vector<EventScript> notifications;
};

struct ReplyContext {
    std::string base;  // "http://host:port" of the camera's services
    std::string rtspUri;
    std::string rtspBase;
    DeviceInformation info;
    EventScript event;
    CameraState* state;
};

struct BuiltReply {
    unsigned status = 200;
    std::string envelope;
};

// The body content wrapped into an envelope.
std::string envelope(const std::string& body);
// A SOAP fault, sender side, with a subcode such as "ter:NotAuthorized".
std::string faultEnvelope(const std::string& subcode, const std::string& reason);
// The answer to PullMessages with these notifications.
std::string pullMessagesEnvelope(const PullScript& pull);
// The answer to a known operation; nullopt for one the camera does not know.
std::optional<BuiltReply> builtInReply(const SoapRequest& request, ReplyContext& context);

}  // namespace fake_onvif
