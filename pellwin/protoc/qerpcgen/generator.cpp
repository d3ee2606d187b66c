#include "generator.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/printer.h>
#include <google/protobuf/io/zero_copy_stream.h>

#include <cctype>
#include <memory>
#include <sstream>

namespace pellwin::qerpcgen {
namespace {

using google::protobuf::FileDescriptor;

std::string baseName(const std::string& protoFile) {
    std::string b = protoFile;
    if (b.size() > 6 && b.compare(b.size() - 6, 6, ".proto") == 0) b.resize(b.size() - 6);
    return b;
}

// "a.b" -> "::a::b"
std::string cppNamespace(const std::string& package) {
    std::string out;
    std::string part;
    std::istringstream in(package);
    while (std::getline(in, part, '.')) out += "::" + part;
    return out;
}

}  // namespace

std::string LowerFirst(const std::string& name) {
    std::string s = name;
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

bool ParseAnnotation(const std::string& comment, Annotation& out, std::string& error) {
    std::istringstream in(comment);
    std::string word;
    while (in >> word) {
        if (word == "@client") {
            out.client = true;
        } else if (word == "@cmdid") {
            std::string n;
            if (!(in >> n) || n.empty() || n.find_first_not_of("0123456789") != std::string::npos || n.size() > 9) {
                error = "@cmdid needs a decimal command id";
                return false;
            }
            out.cmdid = std::stoull(n);
        }
    }
    if (out.client && !out.cmdid) {
        error = "@client needs @cmdid";
        return false;
    }
    return true;
}

bool Binding(const FileDescriptor* file, BindingFiles& out, std::string& error) {
    const std::string base = baseName(file->name());
    Annotation note;
    const google::protobuf::ServiceDescriptor* svc = file->FindServiceByName("QERpc");
    if (svc) {
        google::protobuf::SourceLocation loc;
        if (svc->GetSourceLocation(&loc) && !ParseAnnotation(loc.leading_comments, note, error)) {
            error = file->name() + ": " + error;
            return false;
        }
    }
    std::ostringstream h, cc;
    h << "// The qerpc binding of " << file->name() << ", made by protoc-gen-qerpc.\n"
      << "#pragma once\n\n"
      << "#include \"" << base << ".pb.h\"\n";
    cc << "// The qerpc binding's code of " << file->name() << ", made by protoc-gen-qerpc.\n"
       << "#include \"" << base << ".qerpc.h\"\n";
    if (!note.cmdid) {
        out.header = h.str();
        out.source = cc.str();
        return true;
    }
    // A module: the service QERpc with PCall(Req) returns (Resp).
    const google::protobuf::MethodDescriptor* pcall = svc->FindMethodByName("PCall");
    const auto* req = file->FindMessageTypeByName("Req");
    const auto* resp = file->FindMessageTypeByName("Resp");
    if (!pcall || !req || !resp || pcall->input_type() != req || pcall->output_type() != resp) {
        error = file->name() + ": a module needs messages Req and Resp and QERpc.PCall(Req) returns (Resp)";
        return false;
    }
    const std::string name = file->package().empty() ? base.substr(base.rfind('/') + 1) : file->package();
    const std::string module = name.substr(name.rfind('.') + 1);
    const std::string ns = file->package().empty() ? "" : cppNamespace(file->package()).substr(2);
    h << "#include \"qerpc/binding.h\"\n\n";
    if (!ns.empty()) {
        h << "namespace " << ns << " {\n\n";
        cc << "\nnamespace " << ns << " {\n";
    }
    // The handlers are declared here and made once, in the module's own
    // source: a program naming many modules does not build each one again.
    const char* handlerArgs =
        "(\n    const std::any& hanlder, const ::pellwin::qerpc::RPCConnPtr& conn, ::pellwin::packets::CmdPacket& pkt,\n"
        "    bool dispatch, const ::pellwin::qerpc::DecodeFunc& decode)";
    h << "constexpr uint64_t kCmdID = " << *note.cmdid << ";\n"
      << "constexpr const char kCmdName[] = \"" << module << "\";\n\n"
      << "using Rpcer = ::pellwin::qerpc::Rpcer<Req, Resp>;\n"
      << "using RpcerPtr = ::pellwin::qerpc::RpcerPtr<Req, Resp>;\n"
      << "using Module = ::pellwin::qerpc::Module<Req, Resp>;\n\n"
      << "::pellwin::Result<::pellwin::qerpc::MessagePtr> _QERpc_Req_Handler" << handlerArgs << ";\n\n"
      << "::pellwin::Result<::pellwin::qerpc::MessagePtr> _QERpc_Resp_Handler" << handlerArgs << ";\n\n"
      << "// The module's one descriptor; registration fills its handler slot.\n"
      << "::pellwin::qerpc::ServiceDesc& _QERpc_ServiceDesc();\n\n"
      << "void RegisterService(::pellwin::qerpc::Service& s, RpcerPtr handler);\n";
    cc << "\n::pellwin::Result<::pellwin::qerpc::MessagePtr> _QERpc_Req_Handler" << handlerArgs << " {\n"
       << "    return Module::ReqHandler(hanlder, conn, pkt, dispatch, decode);\n"
       << "}\n\n"
       << "::pellwin::Result<::pellwin::qerpc::MessagePtr> _QERpc_Resp_Handler" << handlerArgs << " {\n"
       << "    return Module::RespHandler(hanlder, conn, pkt, dispatch, decode);\n"
       << "}\n\n"
       << "::pellwin::qerpc::ServiceDesc& _QERpc_ServiceDesc() { return Module::Desc(kCmdID, kCmdName); }\n\n"
       << "void RegisterService(::pellwin::qerpc::Service& s, RpcerPtr handler) {\n"
       << "    Module::Register(s, _QERpc_ServiceDesc(), std::move(handler));\n"
       << "}\n";
    if (note.client) {
        const std::string cls = LowerFirst(module) + "Client";
        h << "\n// The synchronous call over one client connection.\n"
          << "class " << cls << " {\n"
          << "public:\n"
          << "    explicit " << cls << "(::pellwin::qerpc::RPCCliConnPtr cc) : cc_(std::move(cc)) {}\n"
          << "    ::pellwin::Result<::pellwin::qerpc::QEAnswer<Resp>> QECall(const ::pellwin::ContextPtr& ctx,\n"
          << "                                                              const Req& in) const {\n"
          << "        return Module::Call(*cc_, kCmdID, ctx, in);\n"
          << "    }\n\n"
          << "private:\n"
          << "    ::pellwin::qerpc::RPCCliConnPtr cc_;\n"
          << "};\n\n"
          << "inline " << cls << " New" << module << "Client(::pellwin::qerpc::RPCCliConnPtr cc) { return " << cls
          << "(std::move(cc)); }\n";
    }
    if (!ns.empty()) {
        h << "\n}  // namespace " << ns << "\n";
        cc << "\n}  // namespace " << ns << "\n";
    }
    out.header = h.str();
    out.source = cc.str();
    return true;
}

bool BindingHeader(const FileDescriptor* file, std::string& out, std::string& error) {
    BindingFiles files;
    if (!Binding(file, files, error)) return false;
    out = files.header;
    return true;
}

bool QerpcGenerator::Generate(const FileDescriptor* file, const std::string&,
                              google::protobuf::compiler::GeneratorContext* context, std::string* error) const {
    BindingFiles files;
    if (!Binding(file, files, *error)) return false;
    for (const auto& [suffix, text] : {std::pair{".qerpc.h", &files.header}, std::pair{".qerpc.cc", &files.source}}) {
        std::unique_ptr<google::protobuf::io::ZeroCopyOutputStream> stream(
            context->Open(baseName(file->name()) + suffix));
        google::protobuf::io::Printer printer(stream.get(), '$');
        printer.PrintRaw(*text);
        if (printer.failed()) return false;
    }
    return true;
}

}  // namespace pellwin::qerpcgen
