// The agent's upload client of provider A: one endpoint and key, any bucket
// per call.
#pragma once

#include <memory>
#include <string>

#include "oss/alioss/service.h"

namespace pellwin::micro::clouds::alioss::aliclient {

class Client {
public:
    Client(std::string endpoint, std::shared_ptr<oss::alioss::Service> service)
        : Endpoint(std::move(endpoint)), svc_(std::move(service)) {}

    // The bucket name is checked before any request.
    Status Put(const std::string& bucket, const std::string& key, Reader& body) const;

    const std::string Endpoint;

private:
    std::shared_ptr<oss::alioss::Service> svc_;
};

}  // namespace pellwin::micro::clouds::alioss::aliclient
