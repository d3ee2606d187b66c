// protoc-gen-qerpc: the qerpc binding of a schema file. A module's command
// id and client come from a one-line annotation in the leading comment of
// its service QERpc ("@cmdid 94 @client"); a file without @cmdid gets an
// empty binding (its messages only).
#pragma once

#include <google/protobuf/compiler/code_generator.h>

#include <cstdint>
#include <optional>
#include <string>

namespace pellwin::qerpcgen {

struct Annotation {
    std::optional<uint64_t> cmdid;
    bool client = false;
};

// Reads "@cmdid <n>" and "@client" from a comment; an @cmdid without a
// number (or one that does not fit) is an error.
bool ParseAnnotation(const std::string& comment, Annotation& out, std::string& error);

// "ReportNat" -> "reportNat", "P2PStepOne" -> "p2PStepOne".
std::string LowerFirst(const std::string& name);

class QerpcGenerator : public google::protobuf::compiler::CodeGenerator {
public:
    bool Generate(const google::protobuf::FileDescriptor* file, const std::string& parameter,
                  google::protobuf::compiler::GeneratorContext* context, std::string* error) const override;
};

// The binding of a file: its header and the source that holds a module's
// handlers; false with the reason in `error`.
struct BindingFiles {
    std::string header;
    std::string source;
};
bool Binding(const google::protobuf::FileDescriptor* file, BindingFiles& out, std::string& error);

// The binding header of a file alone.
bool BindingHeader(const google::protobuf::FileDescriptor* file, std::string& out, std::string& error);

}  // namespace pellwin::qerpcgen
