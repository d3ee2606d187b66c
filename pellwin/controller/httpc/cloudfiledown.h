// The converted cloud recording as a file, "/v3/useragent/cloudfiledown":
// GET with "file_id", "did", "session_id" and "is_web" serves the MP4 of a
// session's playback, inline for a page's video element or as an
// attachment. Ids pass the one check the conversion runs before they name
// a path; every other method gets the framework's 405.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "httpserver/controller.h"
#include "micro/qorvtx/context.h"

namespace pellwin::controller::httpc {

class HandleCloudFileDownController : public httpserver::Controller {
public:
    void Get() override;
    // The file at `path` as an attachment named by the first of `names`
    // (the path's last element when there is none or it is empty).
    void DownloadMp4(const std::string& path, const std::vector<std::string>& names = {});

private:
    qorvtx::ContextPtr c;
};

// The fixed truth spellings: "1 t T TRUE true True" and "0 f F FALSE false
// False"; anything else, and none, is false.
bool ParseIsWeb(std::string_view text);
// Every ".mp4" taken out of a device id, wherever it stands, in one pass.
std::string WithoutMp4(std::string did);
// "filename=<name>", and the RFC 5987 form after it when escaping the name
// as a path segment changes it.
std::string AttachmentDisposition(const std::string& name);

}  // namespace pellwin::controller::httpc
