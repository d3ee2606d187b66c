// The streams behind the fake camera's profiles, as a client meets them:
// GetStreamUri of each profile names a stream of its own, and that stream,
// served by the RTSP peer with the camera's mounts, plays at the profile's
// size (ffprobe over RTSP/TCP on 127.0.0.1).
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <set>
#include <string>
#include <vector>

#include "fake_onvif_camera.h"
#include "profile_streams.h"
#include "rtsp_peer_process.h"
#include "wire_names.h"
#include "xml_tree.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ns = fake_onvif::ns;

namespace {

struct Reply {
    unsigned status = 0;
    std::string body;
};

// Sends no security header, so it works only with a camera whose requireToken is off. The token is
// put into the XML as it is and must not need escaping.
Reply getStreamUri(uint16_t port, const std::string& token) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    http::request<http::string_body> req(http::verb::post, "/onvif/media_service", 11);
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::content_type, "application/soap+xml; charset=utf-8");
    req.body() = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"") + ns::kSoap +
                 "\"><s:Body><GetStreamUri xmlns=\"" + ns::kMedia + "\"><ProfileToken>" + token +
                 "</ProfileToken></GetStreamUri></s:Body></s:Envelope>";
    req.prepare_payload();
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    return {res.result_int(), res.body()};
}

// The tt:Uri text of an answer; empty when there is none.
std::string uriOf(const std::string& body) {
    const auto doc = fake_onvif::parseXml(body, nullptr);
    if (!doc) return {};
    // Walks the tree with a stack of its own. The last child is visited first, so with several Uri
    // elements the result would not be the first in the document; an answer is expected to have
    // one.
    std::vector<const fake_onvif::XmlNode*> todo = {&*doc};
    while (!todo.empty()) {
        const fake_onvif::XmlNode* node = todo.back();
        todo.pop_back();
        if (node->ns == ns::kSchema && node->name == "Uri") return node->text;
        for (const fake_onvif::XmlNode& c : node->children) todo.push_back(&c);
    }
    return {};
}

}  // namespace

TEST(FakeCameraStreams, EachProfileHasAStreamOfItsOwnAtItsSize) {
    // Serves only to hold the list of profiles that the peer and the camera must share. If they
    // differed, the camera would name streams that the peer does not serve.
    fake_onvif::CameraState shape;
    shape.profiles = {{"Profile_1", "mainStream", 640, 1024}, {"Profile_2", "subStream", 320, 256}};
    rtsp_peer::Options options;
    options.mounts = fake_onvif::streamMounts(shape.profiles);
    ASSERT_EQ(options.mounts.size(), 2u);
    // rfind with position 0 tests for a prefix. The height comes from the width: 640 * 9 / 16 =
    // 360.
    EXPECT_EQ(options.mounts[0].rfind("/media/chn/1=h264,640x360,15,", 0), 0u) << options.mounts[0];
    // The peer has to start before the camera is configured, because its port becomes part of
    // rtspBase.
    rtsp_peer::RtspPeer peer(options);
    std::string why;
    ASSERT_TRUE(peer.start(&why)) << why;

    fake_onvif::FakeOnvifCamera::Config config;
    config.requireToken = false;
    config.rtspBase = "rtsp://127.0.0.1:" + std::to_string(peer.port());
    fake_onvif::FakeOnvifCamera camera(config);
    ASSERT_TRUE(camera.start());
    camera.updateState([&](fake_onvif::CameraState& state) { state.profiles = shape.profiles; });

    std::set<std::string> uris;
    for (const fake_onvif::ProfileScript& p : shape.profiles) {
        SCOPED_TRACE(p.token);
        const Reply reply = getStreamUri(camera.port(), p.token);
        ASSERT_EQ(reply.status, 200u) << reply.body;
        const std::string uri = uriOf(reply.body);
        uris.insert(uri);
        // Gives 640,360 and 320,180. The comma added in the search below ends the height, so that
        // 360 cannot match a longer number.
        const std::string size = std::to_string(p.width) + "," + std::to_string(p.width * 9 / 16);
        EXPECT_NE(rtsp_peer::ffprobeStreams(uri).find("h264,video," + size + ","), std::string::npos) << uri;
    }
    // The set drops duplicates, so two profiles with the same address would leave it smaller than
    // the list.
    EXPECT_EQ(uris.size(), shape.profiles.size()) << "one stream per profile";

    const Reply unknown = getStreamUri(camera.port(), "Profile_9");
    EXPECT_EQ(unknown.status, 400u);
    EXPECT_TRUE(uriOf(unknown.body).empty());
}

// rtspBase stays at its default here, and the tokens are those of the initial profiles. Only the
// address text is compared, so no RTSP server has to run.
TEST(FakeCameraStreams, WithoutABaseEveryProfileAnswersTheOneAddress) {
    fake_onvif::FakeOnvifCamera::Config config;
    config.requireToken = false;
    config.rtspUri = "rtsp://127.0.0.1:8554/one";
    fake_onvif::FakeOnvifCamera camera(config);
    ASSERT_TRUE(camera.start());
    for (const char* token : {"Profile_1", "Profile_2"}) EXPECT_EQ(uriOf(getStreamUri(camera.port(), token).body), config.rtspUri);
}
