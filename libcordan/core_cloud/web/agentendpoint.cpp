/*
 * Builds the local agent's addresses from one loopback host and a port looked up at each call, and
 * recognises URLs that lead there.
 */
#include "core_cloud/web/agentendpoint.h"

#include <ostrel/settings.h>

namespace AgentEndpoint {

namespace {
const char* const kHost = "127.0.0.1";
}

int port() { return static_cast<int>(ostrel::settings::integer("agent_port")); }

QString baseUrl() { return QStringLiteral("http://%1:%2").arg(QLatin1String(kHost)).arg(port()); }

QString commandUrl(const QString& command) { return baseUrl() + QStringLiteral("/v3/useragent/") + command; }

QString webSocketUrl() { return QStringLiteral("ws://%1:%2/ws/pellora").arg(QLatin1String(kHost)).arg(port()); }

bool isAgentUrl(const QUrl& url) {
    const QString scheme = url.scheme();
    // A URL naming no port has port() -1 and does not match.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) && url.host() == QLatin1String(kHost) &&
           url.port() == port();
}

}  // namespace AgentEndpoint
