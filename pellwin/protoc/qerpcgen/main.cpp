// protoc-gen-qerpc: protoc runs it with --qerpc_out=DIR.
#include <google/protobuf/compiler/plugin.h>

#include "generator.h"

int main(int argc, char* argv[]) {
    pellwin::qerpcgen::QerpcGenerator generator;
    return google::protobuf::compiler::PluginMain(argc, argv, &generator);
}
