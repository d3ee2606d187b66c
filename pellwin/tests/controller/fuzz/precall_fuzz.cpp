// The pre-checks over random requests of every API command: the first byte
// picks the command, the rest is its request's wire form.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/global/conf.h"
#include "common/global/valuectx.h"
#include "controller/apicontroller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin;
    if (size < 1) return 0;
    // The account check would reach out: the login variant runs its field
    // tests and the factory shortcut only.
    global::PrivateConf.Factory.Enable = true;
    const auto& row = controller::CommandTable[data[0] % controller::CommandTable.size()];
    const auto* desc =
        google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(std::string(row.name) + ".Req");
    if (!desc) std::abort();
    std::unique_ptr<google::protobuf::Message> req(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(desc)->New());
    if (!req->ParseFromArray(data + 1, static_cast<int>(size - 1))) return 0;
    auto [code, err] = controller::PreCall(row.pre, controller::QerpcRequestContext(nullptr), *req);
    if (err.has_value() == (code == 0)) std::abort();
    return 0;
}
