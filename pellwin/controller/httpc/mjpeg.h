// "/v3/useragent/mjpeg/:uuid": the live picture of a camera as a
// multipart/x-mixed-replace stream of JPEGs, or with "screen" above 0 one
// still picture, for whoever holds a signed link of the did that is no
// older (or newer) than 300 s. Only GET; the framework answers the rest 405.
#pragma once

#include "httpserver/controller.h"

namespace pellwin::controller::httpc {

class HandleMjpegController : public httpserver::Controller {
public:
    void Get() override;
};

}  // namespace pellwin::controller::httpc
