// The factory page, "/v3/factory/index": GET names the page's template and
// leaves the rest to the server's automatic rendering from the views folder;
// POST does nothing. The installation provides the template, or the page
// stays empty.
#pragma once

#include "httpserver/controller.h"

namespace pellwin::controller::httpc {

class FactoryController : public httpserver::Controller {
public:
    void Get() override { TplName = "index.html"; }
    void Post() override {}
};

}  // namespace pellwin::controller::httpc
