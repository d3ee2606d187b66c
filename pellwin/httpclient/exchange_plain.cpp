#include "httpclient/exchange.h"

namespace pellwin::httpclient {

Result<Response> ExchangePlain(Exchange& ex, const Request& req, const Url& url, const SinkChooser& chooser,
                               size_t bodyLimit) {
    if (Status st = writeRequest(ex, ex.stream, req, url); !st) return st.error();
    return readResponse(ex, ex.stream, req, chooser, bodyLimit);
}

}  // namespace pellwin::httpclient
