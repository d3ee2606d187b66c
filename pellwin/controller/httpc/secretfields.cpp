#include "controller/httpc/secretfields.h"

#include <set>
#include <vector>

#include "logs/redact.h"

namespace pellwin::controller::httpc {

bool CarriesSecret(const google::protobuf::Descriptor* record) {
    using google::protobuf::FieldDescriptor;
    std::set<const google::protobuf::Descriptor*> seen;
    std::vector<const google::protobuf::Descriptor*> todo{record};
    // A list, not recursion: records may refer to themselves.
    while (!todo.empty()) {
        const auto* d = todo.back();
        todo.pop_back();
        if (!d || !seen.insert(d).second) continue;
        for (int i = 0; i < d->field_count(); ++i) {
            const FieldDescriptor* f = d->field(i);
            if (logs::IsSecretKey(f->name())) return true;
            if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) todo.push_back(f->message_type());
        }
    }
    return false;
}

}  // namespace pellwin::controller::httpc
