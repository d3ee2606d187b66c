// TLS settings of the listeners: loading, client certificates and their texts.
#include "qerpc/servertls.h"

#include <gtest/gtest.h>

#include "peer_client.h"
#include "server_run.h"
#include "support/test_pki.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using testing::ServerRun;
using testsupport::Pki;

// Whether a heartbeat comes back over a TLS link with these client files.
bool echoes(const ServerRun& run, const qerpc_peer::TlsFiles& files) {
    qerpc_peer::PeerClient c;
    std::string error;
    if (!c.Connect("tls", run.Port(), files, error)) return false;
    if (!c.SendHeartbeat()) return false;
    return c.ReadFrame(5s) == Bytes{0x38, 0x00};
}

TEST(ServerTLS, PlainSettingsServeAnyClient) {
    auto cfg = GetTLSConfig(Pki().serverCert, Pki().serverKey);
    ASSERT_TRUE(cfg.ok()) << cfg.error().text();
    ServerRun run("tls://127.0.0.1:0", cfg.value(), nullptr);
    EXPECT_TRUE(echoes(run, {"", "", Pki().caCert}));
    EXPECT_TRUE(echoes(run, {Pki().clientCert, Pki().clientKey, Pki().caCert}));
}

TEST(ServerTLS, ClientCertificatesAgainstTheCAList) {
    struct Row {
        const char* name;
        std::vector<std::string> cas;
        qerpc_peer::TlsFiles client;
        bool passes;
    };
    const auto& p = Pki();
    const Row rows[] = {
        {"no certificate", {p.caCert}, {"", "", p.caCert}, false},
        {"foreign certificate", {p.caCert}, {p.foreignClientCert, p.foreignClientKey, p.caCert}, false},
        {"signed certificate", {p.caCert}, {p.clientCert, p.clientKey, p.caCert}, true},
        {"second CA of the list", {p.foreignCaCert, p.caCert}, {p.clientCert, p.clientKey, p.caCert}, true},
        {"empty CA list", {}, {p.clientCert, p.clientKey, p.caCert}, false},
    };
    for (const auto& row : rows) {
        auto cfg = GetTLSConfigAdv(p.serverCert, p.serverKey, row.cas);
        ASSERT_TRUE(cfg.ok()) << row.name;
        ServerRun run("tls://127.0.0.1:0", cfg.value(), nullptr);
        EXPECT_EQ(echoes(run, row.client), row.passes) << row.name;
    }
}

TEST(ServerTLS, FileTexts) {
    const auto& p = Pki();
    const std::string missing = p.dir + "/missing.pem";
    struct Row {
        const char* name;
        std::string cert, key;
        std::vector<std::string> cas;
        std::string error;
    };
    const Row rows[] = {
        {"missing certificate", missing, p.serverKey, {}, "open " + missing + ": no such file or directory"},
        {"missing key", p.serverCert, missing, {}, "open " + missing + ": no such file or directory"},
        {"certificate without PEM", p.notPem, p.serverKey, {}, "tls: failed to find any PEM data in certificate input"},
        {"key without PEM", p.serverCert, p.notPem, {}, "tls: failed to find any PEM data in key input"},
        {"key of another certificate", p.serverCert, p.clientKey, {}, "tls: private key does not match public key"},
        {"unreadable CA file", p.serverCert, p.serverKey, {p.caCert, missing},
         "ioutil.ReadFile(" + missing + "), open " + missing + ": no such file or directory"},
        {"CA file without a certificate", p.serverCert, p.serverKey, {p.notPem},
         "clientCertPool.AppendCertsFromPEM(), failed to parse root certificate"},
    };
    for (const auto& row : rows) {
        auto cfg = row.cas.empty() ? GetTLSConfig(row.cert, row.key) : GetTLSConfigAdv(row.cert, row.key, row.cas);
        ASSERT_FALSE(cfg.ok()) << row.name;
        EXPECT_EQ(cfg.error().text(), row.error) << row.name;
    }
}

}  // namespace
}  // namespace pellwin::qerpc
