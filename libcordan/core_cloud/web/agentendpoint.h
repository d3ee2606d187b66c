#pragma once
// Where the local agent listens: 127.0.0.1 on the port of the setting
// agent_port, read on each use. Only requests to this base carry the
// agent's per-launch token.
#include <QString>
#include <QUrl>

#include "core_base/cordan_global.h"

namespace AgentEndpoint {

// Header that carries the per-launch token to the agent.
inline constexpr const char* kTokenHeader = "X-Pellwin-Token";

CORDAN_EXPORT int port();
// "http://127.0.0.1:<port>"
CORDAN_EXPORT QString baseUrl();
// baseUrl() + "/v3/useragent/" + command
CORDAN_EXPORT QString commandUrl(const QString& command);
// "ws://127.0.0.1:<port>/ws/pellora"
CORDAN_EXPORT QString webSocketUrl();
// An http or ws URL on the agent's address and port.
CORDAN_EXPORT bool isAgentUrl(const QUrl& url);

}  // namespace AgentEndpoint
