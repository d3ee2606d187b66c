#include "qerpc/secretblank.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

#include <vector>

#include "logs/redact.h"

namespace pellwin::qerpc {

void BlankSecrets(google::protobuf::Message& msg) {
    using google::protobuf::FieldDescriptor;
    const google::protobuf::Reflection* refl = msg.GetReflection();
    std::vector<const FieldDescriptor*> fields;
    refl->ListFields(msg, &fields);
    for (const FieldDescriptor* f : fields) {
        if (logs::IsSecretKey(f->name())) {
            refl->ClearField(&msg, f);
            continue;
        }
        if (f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
        if (f->is_repeated()) {
            for (int i = 0, n = refl->FieldSize(msg, f); i < n; ++i) BlankSecrets(*refl->MutableRepeatedMessage(&msg, f, i));
        } else {
            BlankSecrets(*refl->MutableMessage(&msg, f));
        }
    }
}

std::shared_ptr<google::protobuf::Message> BlankedCopy(const google::protobuf::Message& msg) {
    std::shared_ptr<google::protobuf::Message> copy(msg.New());
    copy->CopyFrom(msg);
    BlankSecrets(*copy);
    return copy;
}

}  // namespace pellwin::qerpc
