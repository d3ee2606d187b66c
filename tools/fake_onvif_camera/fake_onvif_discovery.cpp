/*
 * Two UDP sockets and one background thread play the camera. The io thread takes a datagram from
 * the group socket, has readProbe() parse it, builds an answer from the current script, sends it
 * from the second socket and then records what it saw. Callers on other threads change the script,
 * read the records or send their own bytes under the same mutex. start() arms the first receive
 * before it launches the thread, and stop() ends the loop and joins it.
 */
#include "fake_onvif_discovery.h"

#include <boost/asio.hpp>

#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "wire_names.h"
#include "xml_tree.h"

namespace fake_onvif {

namespace asio = boost::asio;
using udp = asio::ip::udp;

namespace {

constexpr uint16_t kPort = 3702;
constexpr char kGroup[] = "239.255.255.250";

// The space goes in once something has been written, so {"a", "b"} gives "a b" and an empty list
// gives an empty string.
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

// Each digit is the low four bits of one draw. Dashes go in before digits 8, 12, 16 and 20, which
// gives groups of 8, 4, 4, 4 and 12.
std::string randomUuid() {
    static std::mt19937_64 rng{std::random_device{}()};
    std::ostringstream s;
    s << std::hex;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) s << '-';
        s << (rng() & 0xf);
    }
    return s.str();
}

}  // namespace

// Every early return leaves parsed false and the text fields empty. A Probe without a SOAP Header
// counts as unparsed too, because the message ID to be echoed lives there.
SeenProbe readProbe(const std::string& bytes) {
    SeenProbe p;
    auto doc = parseXml(bytes);
    if (!doc || doc->ns != ns::kSoap || doc->name != "Envelope") return p;
    const XmlNode* header = doc->child(ns::kSoap, "Header");
    const XmlNode* body = doc->child(ns::kSoap, "Body");
    const XmlNode* probe = body ? body->child(ns::kDiscovery, "Probe") : nullptr;
    if (!header || !probe) return p;
    // A missing header element reads as empty text and does not make the probe invalid.
    auto text = [&](const char* name) {
        const XmlNode* n = header->child(ns::kAddressing2004, name);
        return n ? n->text : std::string();
    };
    p.messageId = text("MessageID");
    p.action = text("Action");
    p.to = text("To");
    // Types is optional in a probe. Its text is a blank-separated list of prefixed names, and each
    // prefix is resolved at this element, so a client may choose its own prefixes.
    if (const XmlNode* types = probe->child(ns::kDiscovery, "Types")) {
        std::istringstream words(types->text);
        std::string qname;
        while (words >> qname) p.types.push_back(types->resolve(qname));
    }
    p.parsed = true;
    return p;
}

struct FakeOnvifDiscovery::Impl {
    // Both sockets are built on io, so io has to stay declared before them: members are built in
    // declaration order and destroyed in reverse.
    Impl(std::string a, DiscoveryScript s) : address(std::move(a)), receiver(io), sender(io), script(std::move(s)) {}

    std::string address;
    asio::io_context io;
    udp::socket receiver;  // bound to the group: sees only what was sent to it
    udp::socket sender;    // bound to the address: answers come from there
    std::thread thread;
    udp::endpoint from;
    std::vector<char> buffer = std::vector<char>(65536);

    mutable std::mutex mutex;  // script and probes
    DiscoveryScript script;
    std::vector<SeenProbe> probes;

    // Takes no lock itself. receive() and probeMatch() call it with the mutex held, and the script
    // comes in as a parameter so that probeMatch() can pass an altered copy.
    std::string match(const DiscoveryScript& s, const std::string& relatesTo) const {
        const std::string xaddrs =
            s.xaddrs.empty() ? "http://" + address + "/onvif/device_service" : join(s.xaddrs);
        std::string header = "<wsa:MessageID>uuid:" + randomUuid() + "</wsa:MessageID>";
        // No element at all for an empty ID. That covers RelatesTo::None, and also Echo when the
        // probe had no MessageID. The text may come from the network, hence the escaping.
        if (!relatesTo.empty()) header += "<wsa:RelatesTo>" + xmlEscape(relatesTo) + "</wsa:RelatesTo>";
        header += std::string("<wsa:To>") + ns::kAddressing2004 + "/role/anonymous</wsa:To><wsa:Action>" +
                  ns::kDiscovery + "/ProbeMatches</wsa:Action>";
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") +
               ns::kSoap + "\" xmlns:wsa=\"" + ns::kAddressing2004 + "\" xmlns:d=\"" + ns::kDiscovery +
               "\" xmlns:dn=\"" + ns::kNetwork + "\" xmlns:tds=\"" + ns::kDevice + "\"><SOAP-ENV:Header>" + header +
               "</SOAP-ENV:Header><SOAP-ENV:Body><d:ProbeMatches><d:ProbeMatch><wsa:EndpointReference><wsa:Address>"
               "urn:uuid:" + randomUuid() + "</wsa:Address></wsa:EndpointReference><d:Types>"
               "dn:NetworkVideoTransmitter tds:Device</d:Types><d:Scopes>" + xmlEscape(join(s.scopes)) +
               "</d:Scopes><d:XAddrs>" + xmlEscape(xaddrs) + "</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion>"
               "</d:ProbeMatch></d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";
    }

    // Keeps one receive outstanding: the handler arms the next one itself. buffer and from are
    // shared by all receives, so they may be read only until then.
    void receive() {
        receiver.async_receive_from(asio::buffer(buffer), from, [this](boost::system::error_code ec, size_t n) {
            if (ec) return;
            SeenProbe p = readProbe(std::string(buffer.data(), n));
            p.at = std::chrono::steady_clock::now();
            p.source = from.address().to_string();
            p.sourcePort = from.port();
            {
                // Held while sending too: sendTo() shares the answer socket.
                std::lock_guard<std::mutex> lock(mutex);
                // An unparsed datagram gets no answer but is still recorded below, with parsed
                // false.
                if (p.parsed && script.answer) {
                    using R = DiscoveryScript::RelatesTo;
                    const std::string relates = script.relatesTo == R::Echo      ? p.messageId
                                                : script.relatesTo == R::Foreign ? script.foreignId
                                                                                 : std::string();
                    boost::system::error_code ignored;
                    sender.send_to(asio::buffer(match(script, relates)), from, 0, ignored);
                }
                // Recorded after the send and under the same lock, so whoever finds a probe in
                // probes() knows that the attempt to answer it is already over.
                probes.push_back(p);
            }
            // Must stay last: a new receive may overwrite buffer and from.
            receive();
        });
    }
};

FakeOnvifDiscovery::FakeOnvifDiscovery(std::string address, DiscoveryScript script)
    : impl_(std::make_unique<Impl>(std::move(address), std::move(script))) {}

FakeOnvifDiscovery::~FakeOnvifDiscovery() { stop(); }

// Allows one successful start per object, since stop() leaves the sockets open and opening them
// again is an error. Each step runs only if the ones before it set no error, and fail() holds ec
// by reference, so it reports the step that broke.
bool FakeOnvifDiscovery::start(std::string* why) {
    boost::system::error_code ec;
    const auto local = asio::ip::make_address_v4(impl_->address, ec);
    const auto group = asio::ip::make_address_v4(kGroup);
    auto fail = [&](const char* step) {
        if (why) *why = std::string(step) + ": " + ec.message();
        return false;
    };
    if (ec) return fail("address");
    impl_->receiver.open(udp::v4(), ec);
    // Has to come before bind() to let several sockets share the discovery port.
    if (!ec) impl_->receiver.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl_->receiver.bind(udp::endpoint(group, kPort), ec);
    if (!ec) impl_->receiver.set_option(asio::ip::multicast::join_group(group, local), ec);
    if (ec) return fail("join the discovery group");
    impl_->sender.open(udp::v4(), ec);
    // Port 0 lets the system pick a free port, so answers do not come from the discovery port.
    if (!ec) impl_->sender.bind(udp::endpoint(local, 0), ec);
    if (ec) return fail("answer socket");
    // Work must be queued before the thread starts, or io.run() would find nothing to do and
    // return at once.
    impl_->receive();
    impl_->thread = std::thread([this] { impl_->io.run(); });
    return true;
}

void FakeOnvifDiscovery::stop() {
    // Covers a start() that was never called or failed, and a second stop(), such as the one from
    // the destructor after an explicit call.
    if (!impl_->thread.joinable()) return;
    impl_->io.stop();
    impl_->thread.join();
}

void FakeOnvifDiscovery::setScript(const DiscoveryScript& script) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->script = script;
}

std::vector<SeenProbe> FakeOnvifDiscovery::probes() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->probes;
}

void FakeOnvifDiscovery::clearProbes() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->probes.clear();
}

// The override goes into a copy, so the stored script keeps its own XAddrs. An empty list means
// the script's entries, or the default URL if it has none. Needs no start(), as nothing is sent.
std::string FakeOnvifDiscovery::probeMatch(const std::string& relatesTo, const std::vector<std::string>& xaddrs) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    DiscoveryScript script = impl_->script;
    if (!xaddrs.empty()) script.xaddrs = xaddrs;
    return impl_->match(script, relatesTo);
}

// Reports no failure: a malformed IPv4 address or a send error just means that nothing goes out.
// The sender socket is opened by start(), so call that first.
void FakeOnvifDiscovery::sendTo(const std::string& ip, uint16_t port, const std::string& bytes) {
    boost::system::error_code ec;
    const udp::endpoint to(asio::ip::make_address_v4(ip, ec), port);
    if (ec) return;
    std::lock_guard<std::mutex> lock(impl_->mutex);  // the sender socket is shared with the io thread
    impl_->sender.send_to(asio::buffer(bytes), to, 0, ec);
}

}  // namespace fake_onvif
