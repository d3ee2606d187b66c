// The fake camera's answers as a client on 127.0.0.1 reads them: each
// operation's response element and the children real clients look for, its
// values taken from the camera's state, the head moving where it is sent,
// and the account check in front of every one of them.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "camera_scopes.h"
#include "fake_onvif_camera.h"
#include "soap_request.h"
#include "wire_names.h"
#include "xml_tree.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ns = fake_onvif::ns;
using fake_onvif::XmlNode;

namespace {

// Goes into the Username element without escaping, so it must stay free of markup characters.
constexpr char kUser[] = "viewer";
// Holds markup characters on purpose of no escaping: the password itself never enters the request
// text, only its SHA-1 digest does, and the camera receives it through its Config.
constexpr char kPassword[] = "pw-4&<9>";

struct Reply {
    unsigned status = 0;
    std::string body;
};

// Every element of that namespace and local name below `node`, depth first.
void collect(const XmlNode& node, const std::string& uri, const std::string& name, std::vector<const XmlNode*>& out) {
    // Tests the children and not `node` itself, and descends into matches too, so a match nested
    // in another match is listed after it.
    for (const XmlNode& c : node.children) {
        if (c.ns == uri && c.name == name) out.push_back(&c);
        collect(c, uri, name, out);
    }
}

// The pointers lead into the tree of `node`, so callers keep the answer in a named variable for as
// long as they use the list.
std::vector<const XmlNode*> all(const XmlNode& node, const std::string& uri, const std::string& name) {
    std::vector<const XmlNode*> out;
    collect(node, uri, name, out);
    return out;
}

// First in document order at whatever depth, or nullptr when there is none. Where a name occurs at
// several places in an answer, the order of the elements decides which one is returned.
const XmlNode* first(const XmlNode& node, const std::string& uri, const std::string& name) {
    const auto found = all(node, uri, name);
    return found.empty() ? nullptr : found.front();
}

// Text of the direct child, or "<missing>" so a wrong answer fails instead of crashing.
std::string childText(const XmlNode* node, const std::string& uri, const std::string& name) {
    // Accepts a null node, so lookups can be chained: a missing parent and a missing child both
    // end in the marker, while an element that exists but is empty gives an empty string.
    const XmlNode* c = node ? node->child(uri, name) : nullptr;
    return c ? c->text : "<missing>";
}

// Whether a path such as "tt:Position/tt:PanTilt" of direct children exists below `node`.
bool hasPath(const XmlNode& node, const std::string& path) {
    // These prefixes belong to the path notation of the tests, not to the answer, which may bind
    // its own. A step with another prefix, or with none, makes at() throw.
    static const std::map<std::string, std::string> prefixes = {
        {"tt", ns::kSchema}, {"tds", ns::kDevice}, {"trt", ns::kMedia}, {"tptz", ns::kPtz}};
    const XmlNode* at = &node;
    size_t from = 0;
    // Takes one step per turn and stops as soon as one is not found. For "tt:Position/tt:PanTilt"
    // the slash is at 11, so the first step is characters 0 to 10 and the next starts at 12; with
    // no further slash it runs to the end. child() returns the first match and nothing is retried,
    // so among repeated siblings only the first is followed.
    while (at && from <= path.size()) {
        const size_t slash = path.find('/', from);
        const std::string step = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        const size_t colon = step.find(':');
        at = at->child(prefixes.at(step.substr(0, colon)), step.substr(colon + 1));
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return at != nullptr;
}

// Each test gets a fixture object, and with it a camera, of its own, so state changed in one test
// does not reach the next. request() builds the envelope, post() carries it over HTTP, and
// answerOf() joins the two, checks the frame of the answer and hands back the element inside.
class FakeCameraReplies : public ::testing::Test {
protected:
    void SetUp() override {
        fake_onvif::FakeOnvifCamera::Config config;
        config.user = kUser;
        config.password = kPassword;
        camera_ = std::make_unique<fake_onvif::FakeOnvifCamera>(config);
        // A fatal failure here keeps the test body from running, so the tests can use camera_
        // without a check.
        ASSERT_TRUE(camera_->start());
    }

    // A SOAP 1.2 request for `operation` of the service `uri`, with a fresh
    // password-digest UsernameToken unless `signed_` is false.
    std::string request(const std::string& uri, const std::string& operation, const std::string& arguments,
                        bool signed_ = true) {
        // Stays empty for an unsigned request, which then has no Header element at all.
        std::string header;
        if (signed_) {
            // The digest is taken over these 16 raw bytes, while the Nonce element carries them as
            // Base64. Hashing the Base64 text instead would give a digest that does not match.
            std::string nonce(16, '\0');
            for (char& c : nonce) c = static_cast<char>(random_() & 0xff);
            // The same text must go into the digest and into the Created element. It is constant,
            // so the signed requests of a test differ in their nonce and digest but not in their
            // time.
            const std::string created = "2030-01-02T03:04:05Z";
            // Security sets the default namespace that UsernameToken, Username, Password and Nonce
            // inherit; Created belongs to the utility namespace and so declares its own. The
            // digest joins nonce, time and password in the order tokenMatches describes.
            header = std::string("<s:Header><Security xmlns=\"") + ns::kSecext + "\"><UsernameToken><Username>" +
                     kUser + "</Username><Password Type=\"" + ns::kPasswordDigest + "\">" +
                     fake_onvif::base64(fake_onvif::sha1(nonce + created + kPassword)) + "</Password><Nonce>" +
                     fake_onvif::base64(nonce) + "</Nonce><Created xmlns=\"" + ns::kUtility + "\">" + created +
                     "</Created></UsernameToken></Security></s:Header>";
        }
        // The operation element makes `uri` the default namespace, so unprefixed arguments such as
        // ProfileToken fall into it. Arguments from the common schema, such as PanTilt, have to
        // redeclare theirs. `arguments` is inserted as markup, without escaping.
        return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"") + ns::kSoap + "\">" +
               header + "<s:Body><" + operation + " xmlns=\"" + uri + "\">" + arguments + "</" + operation +
               "></s:Body></s:Envelope>";
    }

    // Opens a new connection for each request and blocks until the whole answer is read. The calls
    // take no error code, so a refused connection or a broken answer throws and fails the test.
    Reply post(const std::string& path, const std::string& body) {
        asio::io_context io;
        beast::tcp_stream stream(io);
        stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), camera_->port()));
        http::request<http::string_body> req(http::verb::post, path, 11);
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::content_type, "application/soap+xml; charset=utf-8");
        req.body() = body;
        // Sets Content-Length from the body, so it has to come after the body is assigned.
        req.prepare_payload();
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        return {res.result_int(), res.body()};
    }

    // The one element inside the Body of a well-formed SOAP 1.2 answer.
    XmlNode answerOf(const std::string& path, const std::string& uri, const std::string& operation,
                     const std::string& arguments = "", unsigned status = 200) {
        // The request is always signed; a test that wants to be turned away for lack of a token
        // calls post() itself. A wrong status is recorded without stopping, so the body is still
        // parsed and the later checks can tell more.
        const Reply reply = post(path, request(uri, operation, arguments));
        EXPECT_EQ(reply.status, status) << reply.body;
        std::string error;
        const auto doc = fake_onvif::parseXml(reply.body, &error);
        // ASSERT macros return void and cannot be used in a function with a result. The failure is
        // recorded by hand and an empty node returned, on which the lookups of the caller find
        // nothing.
        if (!doc) {
            ADD_FAILURE() << "not well-formed: " << error << "\n" << reply.body;
            return {};
        }
        EXPECT_EQ(doc->ns, ns::kSoap);
        EXPECT_EQ(doc->name, "Envelope");
        const XmlNode* body = doc->child(ns::kSoap, "Body");
        if (!body || body->children.size() != 1) {
            ADD_FAILURE() << "no single element in the Body\n" << reply.body;
            return {};
        }
        // Returns a copy, since the parsed document ends with this function. Pointers must be
        // taken from the returned node.
        return body->children.front();
    }

    std::unique_ptr<fake_onvif::FakeOnvifCamera> camera_;
    // The fixed seed gives each test the same sequence of nonces on every run, so a failure can be
    // repeated.
    std::mt19937 random_{7};
};

// Names a profile the camera has in its initial state; tests that replace the profiles cannot rely
// on it.
const std::string kProfileArg = "<ProfileToken>Profile_1</ProfileToken>";

}  // namespace

// Runs each operation once, signed, against the initial state and checks that the elements exist,
// not what they hold. The values are left to the tests that set the state first.
TEST_F(FakeCameraReplies, EachOperationAnswersWithItsResponseAndTheChildrenClientsRead) {
    // The spelling DefaultAbsolutePantTiltPositionSpace in the rows is that of the ONVIF schema.
    // Correcting it here would make the check look for an element that the schema does not have.
    const struct {
        const char* path;
        const char* uri;
        const char* operation;
        std::string arguments;
        const char* responseUri;
        std::vector<const char*> children;  // paths of direct children below the response
    } rows[] = {
        {"/onvif/PTZ", ns::kPtz, "GetStatus", kProfileArg, ns::kPtz,
         {"tptz:PTZStatus/tt:Position/tt:PanTilt", "tptz:PTZStatus/tt:Position/tt:Zoom",
          "tptz:PTZStatus/tt:MoveStatus/tt:PanTilt", "tptz:PTZStatus/tt:MoveStatus/tt:Zoom",
          "tptz:PTZStatus/tt:UtcTime"}},
        {"/onvif/PTZ", ns::kPtz, "GetNodes", "", ns::kPtz,
         {"tptz:PTZNode/tt:Name", "tptz:PTZNode/tt:SupportedPTZSpaces/tt:AbsolutePanTiltPositionSpace/tt:XRange",
          "tptz:PTZNode/tt:SupportedPTZSpaces/tt:ContinuousZoomVelocitySpace/tt:URI",
          "tptz:PTZNode/tt:SupportedPTZSpaces/tt:PanTiltSpeedSpace/tt:XRange",
          "tptz:PTZNode/tt:MaximumNumberOfPresets", "tptz:PTZNode/tt:HomeSupported"}},
        {"/onvif/PTZ", ns::kPtz, "GetConfigurations", "", ns::kPtz,
         {"tptz:PTZConfiguration/tt:Name", "tptz:PTZConfiguration/tt:UseCount", "tptz:PTZConfiguration/tt:NodeToken",
          "tptz:PTZConfiguration/tt:DefaultAbsolutePantTiltPositionSpace",
          "tptz:PTZConfiguration/tt:DefaultContinuousZoomVelocitySpace",
          "tptz:PTZConfiguration/tt:DefaultPTZSpeed/tt:PanTilt", "tptz:PTZConfiguration/tt:DefaultPTZTimeout",
          "tptz:PTZConfiguration/tt:PanTiltLimits/tt:Range/tt:YRange",
          "tptz:PTZConfiguration/tt:ZoomLimits/tt:Range/tt:XRange"}},
        {"/onvif/device_service", ns::kDevice, "GetScopes", "", ns::kDevice,
         {"tds:Scopes/tt:ScopeDef", "tds:Scopes/tt:ScopeItem"}},
        {"/onvif/Media", ns::kMedia, "GetProfiles", "", ns::kMedia,
         {"trt:Profiles/tt:Name", "trt:Profiles/tt:VideoSourceConfiguration/tt:UseCount",
          "trt:Profiles/tt:VideoSourceConfiguration/tt:SourceToken",
          "trt:Profiles/tt:VideoSourceConfiguration/tt:Bounds",
          "trt:Profiles/tt:AudioSourceConfiguration/tt:SourceToken",
          "trt:Profiles/tt:VideoEncoderConfiguration/tt:Encoding",
          "trt:Profiles/tt:VideoEncoderConfiguration/tt:Resolution/tt:Width",
          "trt:Profiles/tt:VideoEncoderConfiguration/tt:Quality",
          "trt:Profiles/tt:VideoEncoderConfiguration/tt:RateControl/tt:BitrateLimit",
          "trt:Profiles/tt:VideoEncoderConfiguration/tt:H264/tt:H264Profile",
          "trt:Profiles/tt:VideoEncoderConfiguration/tt:Multicast/tt:Address",
          "trt:Profiles/tt:VideoEncoderConfiguration/tt:SessionTimeout",
          "trt:Profiles/tt:AudioEncoderConfiguration/tt:SampleRate",
          "trt:Profiles/tt:AudioEncoderConfiguration/tt:SessionTimeout",
          "trt:Profiles/tt:PTZConfiguration/tt:NodeToken",
          "trt:Profiles/tt:PTZConfiguration/tt:PanTiltLimits/tt:Range/tt:XRange"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.operation);
        const XmlNode response = answerOf(r.path, r.uri, r.operation, r.arguments);
        EXPECT_EQ(response.ns, r.responseUri);
        // The expected name is derived from the row: GetNodes must be answered by
        // GetNodesResponse.
        EXPECT_EQ(response.name, std::string(r.operation) + "Response");
        // Does not stop at the first miss, so one run lists all the paths an answer lacks.
        for (const char* child : r.children) EXPECT_TRUE(hasPath(response, child)) << child;
    }
}

// Sets two profiles that differ in size, audio, source and encoding, then compares several answers
// with each other as well as with the state. This catches an operation that reports values of its
// own in place of the shared state.
TEST_F(FakeCameraReplies, ProfilesCarryTheConfigurationsOfTheCamerasState) {
    camera_->updateState([](fake_onvif::CameraState& s) {
        s.videoSources = 2;
        // The checks below depend on these values: 1920 gives the height 1080, 6000 is the bitrate
        // limit, only the first profile has audio, and the second one is JPEG and uses the second
        // source.
        s.profiles = {{"main", "main", 1920, 6000, true, 1}, {"sub", "sub", 640, 256, false, 2, "JPEG"}};
        // The markup characters must be escaped in the answers; the parser then gives back the
        // same text. Unescaped, they would make the answer malformed.
        s.ptz.nodeToken = "node<7>";
    });
    const XmlNode profiles = answerOf("/onvif/Media", ns::kMedia, "GetProfiles");
    const auto list = all(profiles, ns::kMedia, "Profiles");
    // Fatal, because list[0] and list[1] are used from here on.
    ASSERT_EQ(list.size(), 2u);

    // Profile elements in schema order, audio only where the profile has it.
    const std::vector<std::string> withAudio = {"Name", "VideoSourceConfiguration", "AudioSourceConfiguration",
                                                "VideoEncoderConfiguration", "AudioEncoderConfiguration",
                                                "PTZConfiguration"};
    const std::vector<std::string> withoutAudio = {"Name", "VideoSourceConfiguration", "VideoEncoderConfiguration",
                                                   "PTZConfiguration"};
    // Comparing the whole list of names checks the order, the absence of extra elements and, for
    // the second profile, the absence of both audio configurations in one go.
    for (const auto& [profile, expected] :
         {std::pair{list[0], withAudio}, std::pair{list[1], withoutAudio}}) {
        std::vector<std::string> names;
        for (const XmlNode& c : profile->children) {
            EXPECT_EQ(c.ns, ns::kSchema) << c.name;
            names.push_back(c.name);
        }
        EXPECT_EQ(names, expected);
    }

    // The video source configurations name the sources GetVideoSources reports, at their size.
    const XmlNode sources = answerOf("/onvif/Media", ns::kMedia, "GetVideoSources");
    const auto sourceList = all(sources, ns::kMedia, "VideoSources");
    ASSERT_EQ(sourceList.size(), 2u);
    // Pairs profile i with source i, which holds because the state gives the first profile source
    // 1 and the second one source 2.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const XmlNode* config = first(*list[i], ns::kSchema, "VideoSourceConfiguration");
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(childText(config, ns::kSchema, "SourceToken"), sourceList[i]->attribute("token"));
        // Each source serves one of the two profiles, so the count is 1, unlike that of the PTZ
        // configuration below, which both share.
        EXPECT_EQ(childText(config, ns::kSchema, "UseCount"), "1");
        const XmlNode* bounds = config->child(ns::kSchema, "Bounds");
        const XmlNode* resolution = sourceList[i]->child(ns::kSchema, "Resolution");
        ASSERT_NE(bounds, nullptr);
        // A source without a Resolution gives the marker text of childText, which no width equals,
        // so the check fails without dereferencing a null pointer.
        EXPECT_EQ(bounds->attribute("width"), childText(resolution, ns::kSchema, "Width"));
        EXPECT_EQ(bounds->attribute("height"), childText(resolution, ns::kSchema, "Height"));
    }

    const XmlNode* mainEncoder = list[0]->child(ns::kSchema, "VideoEncoderConfiguration");
    const XmlNode* subEncoder = list[1]->child(ns::kSchema, "VideoEncoderConfiguration");
    // Fatal, as both pointers are dereferenced in the checks that follow.
    ASSERT_TRUE(mainEncoder && subEncoder);
    EXPECT_EQ(childText(mainEncoder->child(ns::kSchema, "RateControl"), ns::kSchema, "BitrateLimit"), "6000");
    // The state has only a width; the height follows from 16:9, here 1920 * 9 / 16 = 1080.
    EXPECT_EQ(childText(mainEncoder->child(ns::kSchema, "Resolution"), ns::kSchema, "Height"), "1080");
    EXPECT_NE(mainEncoder->child(ns::kSchema, "H264"), nullptr);
    EXPECT_EQ(childText(subEncoder, ns::kSchema, "Encoding"), "JPEG");
    // The H264 settings belong to that encoding alone, so a JPEG profile must not have them.
    EXPECT_EQ(subEncoder->child(ns::kSchema, "H264"), nullptr);
    EXPECT_EQ(childText(list[0]->child(ns::kSchema, "AudioSourceConfiguration"), ns::kSchema, "UseCount"), "1");

    // One node behind every profile's PTZ configuration, the PTZ service's configurations and its nodes.
    const XmlNode nodes = answerOf("/onvif/PTZ", ns::kPtz, "GetNodes");
    const XmlNode configurations = answerOf("/onvif/PTZ", ns::kPtz, "GetConfigurations");
    const auto nodeList = all(nodes, ns::kPtz, "PTZNode");
    ASSERT_EQ(nodeList.size(), 1u);
    EXPECT_EQ(nodeList[0]->attribute("token"), "node<7>");
    std::vector<const XmlNode*> nodeTokens = all(configurations, ns::kSchema, "NodeToken");
    // first() may add a null pointer, which still counts towards the size. That is why each entry
    // is tested for null before its text is read.
    for (const XmlNode* p : list) nodeTokens.push_back(first(*p, ns::kSchema, "NodeToken"));
    // One token from the PTZ service's single configuration and one from each of the two profiles.
    ASSERT_EQ(nodeTokens.size(), 3u);
    for (const XmlNode* token : nodeTokens) {
        ASSERT_NE(token, nullptr);
        EXPECT_EQ(token->text, "node<7>");
    }
    // Both profiles refer to the one PTZ configuration, so its use count is the number of
    // profiles.
    EXPECT_EQ(childText(configurations.child(ns::kPtz, "PTZConfiguration"), ns::kSchema, "UseCount"), "2");
}

TEST_F(FakeCameraReplies, StatusReportsWhereTheHeadWasSent) {
    camera_->updateState([](fake_onvif::CameraState& s) {
        // All date and time fields have different values, so two swapped fields would show in the
        // expected 2031-02-03T04:05:06Z.
        s.clock = {"Manual", false, "", 2031, 2, 3, 4, 5, 6};
        s.ptz.moveStatus = "MOVING";
    });
    // Asks the camera anew on every call, so it shows the position after the latest move. The
    // result is pan, tilt and zoom as the answer writes them, joined by spaces.
    auto position = [&] {
        const XmlNode status = answerOf("/onvif/PTZ", ns::kPtz, "GetStatus", kProfileArg);
        // MoveStatus has a PanTilt and a Zoom too, but without coordinates. first() finds the
        // right ones because Position comes before MoveStatus in the answer.
        const XmlNode* panTilt = first(status, ns::kSchema, "PanTilt");
        const XmlNode* zoom = first(status, ns::kSchema, "Zoom");
        // The explicit string gives both return statements of the lambda the same type, and the
        // word matches none of the expected positions.
        if (!panTilt || !zoom) return std::string("missing");
        return panTilt->attribute("x") + " " + panTilt->attribute("y") + " " + zoom->attribute("x");
    };
    const XmlNode status = answerOf("/onvif/PTZ", ns::kPtz, "GetStatus", kProfileArg);
    const XmlNode* ptzStatus = status.child(ns::kPtz, "PTZStatus");
    EXPECT_EQ(childText(ptzStatus, ns::kSchema, "UtcTime"), "2031-02-03T04:05:06Z");
    ASSERT_NE(ptzStatus, nullptr);
    EXPECT_EQ(childText(ptzStatus->child(ns::kSchema, "MoveStatus"), ns::kSchema, "PanTilt"), "MOVING");
    EXPECT_EQ(childText(ptzStatus->child(ns::kSchema, "MoveStatus"), ns::kSchema, "Zoom"), "MOVING");
    // Positions are compared as text, so the way numbers are written counts as well: 0 must not
    // come as 0.0 or 0.000000.
    EXPECT_EQ(position(), "0 0 0");

    // The order of the rows matters, since each move starts where the one before ended. The second
    // sends pan 3 and tilt -1, which stop at 1 and -0.5, and has no Zoom, so zoom keeps the 0.5 of
    // the first. Preset 99 is answered like a normal move but leaves the head at preset 2.
    const struct {
        const char* operation;
        std::string arguments;
        const char* position;
    } moves[] = {
        {"AbsoluteMove",
         kProfileArg + "<Position><PanTilt xmlns=\"http://www.onvif.org/ver10/schema\" x=\"0.25\" y=\"-0.125\"/>"
                       "<Zoom xmlns=\"http://www.onvif.org/ver10/schema\" x=\"0.5\"/></Position>",
         "0.25 -0.125 0.5"},
        // Past the ends of the ranges the head stops at them.
        {"AbsoluteMove",
         kProfileArg + "<Position><PanTilt xmlns=\"http://www.onvif.org/ver10/schema\" x=\"3\" y=\"-1\"/></Position>",
         "1 -0.5 0.5"},
        {"GotoPreset", kProfileArg + "<PresetToken>2</PresetToken>", "0.2 -0.2 0.02"},
        {"GotoPreset", kProfileArg + "<PresetToken>99</PresetToken>", "0.2 -0.2 0.02"},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(std::string(m.operation) + " to " + m.position);
        const XmlNode moved = answerOf("/onvif/PTZ", ns::kPtz, m.operation, m.arguments);
        EXPECT_EQ(moved.name, std::string(m.operation) + "Response");
        EXPECT_EQ(position(), m.position);
    }
    // Looks at the state directly, to show that the moves changed it and not just the answers. The
    // comparison is exact, so the preset values must be stored without rounding.
    const fake_onvif::PtzState ptz = camera_->state().ptz;
    EXPECT_EQ(ptz.pan, 0.2);
    EXPECT_EQ(ptz.zoom, 0.02);
}

// The rows are an unknown profile, no profile, a coordinate that is not a number and a PanTilt
// without its y.
TEST_F(FakeCameraReplies, MalformedPtzArgumentsAreRefusedAndChangeNothing) {
    const struct {
        const char* operation;
        std::string arguments;
    } rows[] = {
        {"GetStatus", "<ProfileToken>Profile_9</ProfileToken>"},
        {"GetStatus", ""},
        {"AbsoluteMove", kProfileArg + "<Position><PanTilt xmlns=\"http://www.onvif.org/ver10/schema\" x=\"left\" "
                                       "y=\"0\"/></Position>"},
        {"AbsoluteMove",
         kProfileArg + "<Position><PanTilt xmlns=\"http://www.onvif.org/ver10/schema\" x=\"0.5\"/></Position>"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.operation) + " " + r.arguments);
        const XmlNode fault = answerOf("/onvif/PTZ", ns::kPtz, r.operation, r.arguments, 400);
        EXPECT_EQ(fault.ns, ns::kSoap);
        EXPECT_EQ(fault.name, "Fault");
        // Value is read as a direct child of Subcode, because the enclosing Code has a Value of
        // its own. The text is compared with its prefix, so the answer must write "ter:"
        // literally.
        const XmlNode* subcode = first(fault, ns::kSoap, "Subcode");
        ASSERT_NE(subcode, nullptr);
        EXPECT_EQ(childText(subcode, ns::kSoap, "Value"), "ter:InvalidArgVal");
    }
    // The last row has a valid x of 0.5 next to the missing y. A pan still at 0 shows that the
    // arguments are checked as a whole before one of them is applied.
    const fake_onvif::PtzState ptz = camera_->state().ptz;
    EXPECT_EQ(ptz.pan, 0);
    EXPECT_EQ(ptz.tilt, 0);
}

TEST_F(FakeCameraReplies, ScopesComeFromTheCamerasStateAsItsProbeMatchesWriteThem) {
    camera_->updateState([](fake_onvif::CameraState& s) {
        // The space and the slash have to be percent-encoded, giving Gate%20cam%2F2; a bare slash
        // would split the name into two path segments.
        s.scopes.name = "Gate cam/2";
        s.scopes.location = "yard";
    });
    const XmlNode scopes = answerOf("/onvif/device_service", ns::kDevice, "GetScopes");
    std::vector<std::string> items;
    std::vector<std::string> defs;
    for (const XmlNode* s : all(scopes, ns::kDevice, "Scopes")) {
        const XmlNode* def = s->child(ns::kSchema, "ScopeDef");
        const XmlNode* item = s->child(ns::kSchema, "ScopeItem");
        ASSERT_TRUE(def && item);
        defs.push_back(def->text);
        items.push_back(item->text);
    }
    // The order is part of the check, and the list of Fixed and Configurable below runs parallel
    // to it: only name and location are Configurable.
    const std::vector<std::string> expected = {
        "onvif://www.onvif.org/type/video_encoder", "onvif://www.onvif.org/type/audio_encoder",
        "onvif://www.onvif.org/type/ptz",           "onvif://www.onvif.org/Profile/Streaming",
        "onvif://www.onvif.org/name/Gate%20cam%2F2", "onvif://www.onvif.org/location/yard",
        "onvif://www.onvif.org/hardware/FK100"};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(defs, (std::vector<std::string>{"Fixed", "Fixed", "Fixed", "Fixed", "Configurable", "Configurable",
                                              "Fixed"}));
    // Ties the answer to scopeUris(), so the two cannot drift apart in content or order.
    EXPECT_EQ(fake_onvif::scopeUris(camera_->state().scopes), expected);
}

TEST_F(FakeCameraReplies, TheNewOperationsNeedTheAccount) {
    const struct {
        const char* path;
        const char* uri;
        const char* operation;
    } rows[] = {
        {"/onvif/PTZ", ns::kPtz, "GetStatus"},
        {"/onvif/PTZ", ns::kPtz, "GetNodes"},
        {"/onvif/PTZ", ns::kPtz, "GetConfigurations"},
        {"/onvif/device_service", ns::kDevice, "GetScopes"},
        {"/onvif/Media", ns::kMedia, "GetProfiles"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.operation);
        // Calls post() because answerOf() would sign the request. All rows get the profile
        // argument, even those whose operation takes none, so the missing token is what GetStatus
        // is refused for and not a missing profile.
        const Reply reply = post(r.path, request(r.uri, r.operation, kProfileArg, false));
        EXPECT_EQ(reply.status, 400u);
        const auto doc = fake_onvif::parseXml(reply.body);
        ASSERT_TRUE(doc);
        const XmlNode* subcode = first(*doc, ns::kSoap, "Subcode");
        ASSERT_NE(subcode, nullptr);
        EXPECT_EQ(childText(subcode, ns::kSoap, "Value"), "ter:NotAuthorized");
        // The refusal must not carry data along with the fault; scopes and PTZ status stand for
        // the rest here.
        EXPECT_EQ(all(*doc, ns::kSchema, "ScopeItem").size() + all(*doc, ns::kPtz, "PTZStatus").size(), 0u);
    }
}
