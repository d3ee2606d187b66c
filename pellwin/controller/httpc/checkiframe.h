// "/v3/useragent/chekiframe": whether the live session of a did has passed
// its first key frame, so its stream can be played. GET reads "did" from the
// query, POST from an OpenDevice request; "result" is the answer, 1 or 0.
#pragma once

#include <string>

#include "httpserver/controller.h"

namespace pellwin::controller::httpc {

class CheckIFrameController : public httpserver::Controller {
public:
    void Get() override;
    void Post() override;
};

// 1 once the did's live stream saw its first key frame, else 0.
int CheckIFrame(const std::string& did);

}  // namespace pellwin::controller::httpc
