// The generator's annotation, names and output for files with and without
// a command id.
#include "generator.h"

#include <google/protobuf/compiler/importer.h>
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

namespace pellwin::qerpcgen {
namespace {

struct AnnotationRow {
    const char* comment;
    bool ok;
    std::optional<uint64_t> cmdid;
    bool client;
};

TEST(Annotation, ReadsCommandIdAndClient) {
    const AnnotationRow rows[] = {
        {" The module. @cmdid 94 @client\n", true, 94, true},
        {"@cmdid 101", true, 101, false},
        {"no annotation at all", true, std::nullopt, false},
        {"@cmdid", false, std::nullopt, false},
        {"@cmdid x9", false, std::nullopt, false},
        {"@cmdid 12345678901", false, std::nullopt, false},
        {"@client only", false, std::nullopt, true},
    };
    for (const auto& row : rows) {
        Annotation a;
        std::string error;
        EXPECT_EQ(ParseAnnotation(row.comment, a, error), row.ok) << row.comment;
        if (!row.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(a.cmdid, row.cmdid) << row.comment;
        EXPECT_EQ(a.client, row.client) << row.comment;
    }
}

TEST(Names, LowerFirst) {
    EXPECT_EQ(LowerFirst("ReportNat"), "reportNat");
    EXPECT_EQ(LowerFirst("P2PStepOne"), "p2PStepOne");
    EXPECT_EQ(LowerFirst(""), "");
}

// The schemas as protoc reads them, comments included.
class Schemas : public google::protobuf::compiler::MultiFileErrorCollector {
public:
    Schemas() : importer_(&tree_, this) {
        tree_.MapPath("", TEST_PROTO_DIR);
        tree_.MapPath("", PROTOC_ROOT);
    }
    const google::protobuf::FileDescriptor* Load(const std::string& name) { return importer_.Import(name); }
    void AddError(const std::string& file, int line, int, const std::string& message) override {
        ADD_FAILURE() << file << ":" << line << ": " << message;
    }

private:
    google::protobuf::compiler::DiskSourceTree tree_;
    google::protobuf::compiler::Importer importer_;
};

TEST(BindingHeader, AModuleGetsItsBindingAndAFileWithoutIdItsMessagesOnly) {
    Schemas schemas;
    std::string out, error;
    const auto* echo = schemas.Load("Echo.proto");
    ASSERT_NE(echo, nullptr);
    ASSERT_TRUE(BindingHeader(echo, out, error)) << error;
    EXPECT_NE(out.find("constexpr uint64_t kCmdID = 4711;"), std::string::npos);
    EXPECT_NE(out.find("constexpr const char kCmdName[] = \"Echo\";"), std::string::npos);
    EXPECT_NE(out.find("class echoClient {"), std::string::npos);
    EXPECT_NE(out.find("inline echoClient NewEchoClient("), std::string::npos);
    EXPECT_NE(out.find("#include \"Echo.pb.h\""), std::string::npos);

    const auto* notes = schemas.Load("Notes.proto");
    ASSERT_NE(notes, nullptr);
    ASSERT_TRUE(BindingHeader(notes, out, error)) << error;
    EXPECT_NE(out.find("#include \"Notes.pb.h\""), std::string::npos);
    EXPECT_EQ(out.find("kCmdID"), std::string::npos);
    EXPECT_EQ(out.find("RegisterService"), std::string::npos);
}

// The header declares a module's handlers and its source makes them, so the
// module's code is built once; a file without id gets a source with nothing in it.
TEST(BindingHeader, AModulesHandlersAreMadeInItsSourceAlone) {
    Schemas schemas;
    std::string error;
    BindingFiles files;
    ASSERT_TRUE(Binding(schemas.Load("Echo.proto"), files, error)) << error;
    EXPECT_NE(files.header.find("void RegisterService(::pellwin::qerpc::Service& s, RpcerPtr handler);"),
              std::string::npos);
    EXPECT_EQ(files.header.find("Module::ReqHandler("), std::string::npos);
    EXPECT_NE(files.source.find("#include \"Echo.qerpc.h\""), std::string::npos);
    EXPECT_NE(files.source.find("return Module::ReqHandler(hanlder, conn, pkt, dispatch, decode);"), std::string::npos);
    EXPECT_NE(files.source.find("return Module::RespHandler(hanlder, conn, pkt, dispatch, decode);"), std::string::npos);
    EXPECT_NE(files.source.find("Module::Register(s, _QERpc_ServiceDesc(), std::move(handler));"), std::string::npos);

    ASSERT_TRUE(Binding(schemas.Load("Notes.proto"), files, error)) << error;
    EXPECT_NE(files.source.find("#include \"Notes.qerpc.h\""), std::string::npos);
    EXPECT_EQ(files.source.find("Module"), std::string::npos);
}

}  // namespace
}  // namespace pellwin::qerpcgen
