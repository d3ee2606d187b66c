// The HTTP front end's settings: the configuration's HTTPConf applied to the
// framework, the filters every request passes, and the not-found page.
#pragma once

#include <string>

#include "httpserver/server.h"
#include "micro/svc/config.h"

namespace pellwin::rpcmultiserv {

// The not-found message; "您访问的页面不存在！" until set. An empty text keeps
// the built-in one.
void SetMsg404(const std::string& text);
std::string Msg404();

// Applies the settings to the server (before it starts): names, run mode,
// body copy, error display, rendering, HTTP and HTTPS with their ports and
// files, the 404 page, the static folder, the origin rule, the token check
// and CORS (from the agent's private settings), then logs "confHTTP End.".
void confHTTP(httpserver::Server& server, const svc::HTTPConf& conf);

// The answer to every request that ends with 404.
void pageNotFound(httpserver::HttpContext& ctx);

}  // namespace pellwin::rpcmultiserv
