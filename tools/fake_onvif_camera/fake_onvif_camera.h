#pragma once
// Fake ONVIF camera, HTTP side: SOAP 1.2 over HTTP on one address and a free
// port, answering the operations of onvif_replies from its CameraState and
// storing the settings there. It checks what comes in with its own XML
// reading: the WS-Security UsernameToken (password digest, no nonce twice)
// and, when scripted, HTTP Digest with a 401 challenge.
// Scripts: faults with status 200 or 500, stalls (a request read and never
// answered), own replies, the RTSP address of GetStreamUri, the answers of
// PullMessages, the snapshot picture and its authentication. Every request
// is recorded.
//
// Pulls: by default every PullMessages is answered at once with the one
// event of setEvent. Once pulls are queued (queuePull, holdPulls) they are
// long polls, as on cameras: each takes the next queued answer, or waits for
// one until its own Timeout (at most Config::pullHoldMs) and then gets an
// answer without notifications.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "camera_state.h"
#include "http_digest.h"
#include "onvif_replies.h"
#include "soap_request.h"

namespace fake_onvif {

struct FaultScript {
    int status = 500;  // 200 or 500 as cameras do
    std::string subcode = "ter:ActionFailed";
    std::string reason = "scripted fault";
};

// The picture behind GET /snapshot/<token>.jpg and the challenge in front of it.
struct SnapshotScript {
    enum class Auth { None, Basic, Digest };
    Auth auth = Auth::Digest;
    DigestScript digest;  // realm, qop and nonce of the Digest challenge ("enabled" is not read)
    std::string contentType = "image/jpeg";
    std::string body;  // empty: a 320x180 JPEG drawn with QImage
};

struct RecordedRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    SoapRequest soap;
    bool tokenOk = false;   // the UsernameToken proved the account
    bool digestOk = false;  // an Authorization answered the challenge
    int status = 0;         // 0: stalled or held, not answered when it came

    std::string header(const std::string& lowerName) const;
};

class FakeOnvifCamera {
public:
    struct Config {
        std::string address = "127.0.0.1";
        uint16_t port = 0;  // 0: a free one
        std::string user = "admin";
        std::string password;
        bool requireToken = true;  // every operation but GetCapabilities and GetSystemDateAndTime
        DigestScript digest;
        std::string rtspUri = "rtsp://127.0.0.1:554/media/chn/1";
        // "rtsp://host:port" of an RTSP server that serves streamMounts():
        // each profile then has a stream of its own, "<base>/media/chn/<n>"
        // for the n-th profile, and rtspUri is not used.
        std::string rtspBase;
        int authFaultStatus = 400;  // a wrong or missing UsernameToken
        unsigned pullHoldMs = 60000;  // the longest a held pull waits
    };

    FakeOnvifCamera();
    explicit FakeOnvifCamera(Config config);
    ~FakeOnvifCamera();
    FakeOnvifCamera(const FakeOnvifCamera&) = delete;
    FakeOnvifCamera& operator=(const FakeOnvifCamera&) = delete;

    bool start();
    void stop();
    uint16_t port() const;
    std::string base() const;              // "http://address:port"
    std::string deviceServiceUrl() const;  // base + "/onvif/device_service"

    void setAccount(const std::string& user, const std::string& password);
    void setDigest(const DigestScript& digest);
    void setRtspUri(const std::string& uri);
    void setEvent(const EventScript& event);
    void setDeviceInformation(const DeviceInformation& info);
    // `action` is the operation's local name, "*" every operation.
    void setFault(const std::string& action, const FaultScript& fault);
    void setStall(const std::string& action);
    void setReply(const std::string& action, const std::string& envelope);
    void clearScripts();

    CameraState state() const;
    void updateState(const std::function<void(CameraState&)>& change);
    void setSnapshot(const SnapshotScript& snapshot);
    // Queues one answer of PullMessages (and makes pulls long polls).
    void queuePull(const PullScript& pull);
    // Makes pulls long polls without queuing an answer.
    void holdPulls();
    // Pulls waiting for an answer right now.
    size_t heldPulls() const;

    std::vector<RecordedRequest> requests() const;
    size_t requestCount() const;
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fake_onvif
