#include "logs/core.h"

namespace pellwin::logs {

void IOCore::Write(const Entry& e) {
    std::string line;
    line.reserve(128 + e.message.size());
    EncodeEntry(enc_, e, line);
    sink_->WriteLine(line);
}

void DesensitizeCore::Write(const Entry& e) {
    Entry masked = e;
    masked.message = d_.DesensitizeText(e.message, c_);
    for (auto& f : masked.fields)
        if (f.type == Field::Type::String || f.type == Field::Type::Stringer) f.str = d_.DesensitizeText(f.str, c_);
    wrapped_->Write(masked);
}

}  // namespace pellwin::logs
