# Compiles the .proto schemas of a folder with protoc during the build; the
# generated sources never go into git.
#
#   ostrel_proto_library(NAME target [DIR dir] [ROOT dir] [LIBS proto_targets...] [QERPC] [GRPC])
#
# DIR holds the .proto files (default: the current source folder). ROOT is the
# import root they are named from (default: DIR); generated headers keep the
# path relative to ROOT, so "a/b.proto" becomes #include "a/b.pb.h". LIBS are
# other proto libraries whose schemas these import: their roots join the
# import path and the targets are linked. QERPC also writes each file's qerpc
# binding ("a/b.qerpc.h") with protoc-gen-qerpc and links the binding code.
# GRPC also writes the gRPC service ("a/b.grpc.pb.*") with grpc_cpp_plugin and
# the unit's PCall binding ("a/b.qegrpc.h", over qerpc/grpcbinding.h), and
# links gRPC; only the API units take it, as gRPC's headers are heavy.
include_guard(GLOBAL)

find_package(Protobuf 3.21 REQUIRED)
# Debian's gRPC package gives the library targets but no plugin target.
find_package(gRPC CONFIG QUIET)
find_program(OSTREL_GRPC_CPP_PLUGIN grpc_cpp_plugin)

function(ostrel_proto_library)
  cmake_parse_arguments(P "QERPC;GRPC" "NAME;DIR;ROOT" "LIBS" ${ARGN})
  if(NOT P_NAME)
    message(FATAL_ERROR "ostrel_proto_library: NAME is required")
  endif()
  if(NOT P_DIR)
    set(P_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT P_ROOT)
    set(P_ROOT ${P_DIR})
  endif()
  get_filename_component(P_DIR ${P_DIR} ABSOLUTE)
  get_filename_component(P_ROOT ${P_ROOT} ABSOLUTE)

  file(GLOB protos CONFIGURE_DEPENDS ${P_DIR}/*.proto)
  if(NOT protos)
    message(FATAL_ERROR "ostrel_proto_library(${P_NAME}): no .proto file in ${P_DIR}")
  endif()
  if(P_GRPC AND (NOT TARGET gRPC::grpc++ OR NOT OSTREL_GRPC_CPP_PLUGIN))
    message(FATAL_ERROR "ostrel_proto_library(${P_NAME}): GRPC needs gRPC::grpc++ and grpc_cpp_plugin")
  endif()

  set(out ${CMAKE_CURRENT_BINARY_DIR}/${P_NAME}_gen)
  set(import_flags -I ${P_ROOT})
  set(import_deps)
  foreach(lib IN LISTS P_LIBS)
    get_target_property(lib_root ${lib} OSTREL_PROTO_ROOT)
    get_target_property(lib_protos ${lib} OSTREL_PROTO_FILES)
    list(APPEND import_flags -I ${lib_root})
    list(APPEND import_deps ${lib_protos})
  endforeach()

  set(sources)
  foreach(proto IN LISTS protos)
    file(RELATIVE_PATH rel ${P_ROOT} ${proto})
    string(REGEX REPLACE "\\.proto$" "" base ${rel})
    set(cc ${out}/${base}.pb.cc)
    set(h ${out}/${base}.pb.h)
    set(outputs ${cc} ${h})
    set(plugin_flags)
    set(plugin_deps)
    if(P_QERPC)
      list(APPEND outputs ${out}/${base}.qerpc.h ${out}/${base}.qerpc.cc)
      set(plugin_flags --plugin=protoc-gen-qerpc=$<TARGET_FILE:protoc-gen-qerpc> --qerpc_out=${out})
      set(plugin_deps protoc-gen-qerpc)
    endif()
    if(P_GRPC)
      list(APPEND outputs ${out}/${base}.grpc.pb.cc ${out}/${base}.grpc.pb.h)
      list(APPEND plugin_flags --plugin=protoc-gen-grpc=${OSTREL_GRPC_CPP_PLUGIN} --grpc_out=${out})
      ostrel_proto_grpc_binding(${proto} ${base} ${out})
      list(APPEND sources ${out}/${base}.qegrpc.cc)
    endif()
    # A sanitizer build's plugin must not fail the build with a leak report.
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              $<TARGET_FILE:protobuf::protoc> --cpp_out=${out} ${plugin_flags} ${import_flags} ${proto}
      DEPENDS ${proto} ${import_deps} protobuf::protoc ${plugin_deps}
      COMMENT "protoc ${rel}"
      VERBATIM)
    list(APPEND sources ${outputs})
  endforeach()

  add_library(${P_NAME} STATIC ${sources})
  # protoc's and gRPC's output runs inside their runtimes, which are not
  # instrumented either; under ASan a large schema takes minutes to compile,
  # so those sources build without sanitizers. The bindings are our code and
  # keep them.
  if(OSTREL_SANITIZE STREQUAL "asan")
    set(plain_sources ${sources})
    list(FILTER plain_sources INCLUDE REGEX "\\.pb\\.cc$")
    set_source_files_properties(${plain_sources} PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
  endif()
  # Generated code is not ours: no project warnings, included as SYSTEM.
  target_include_directories(${P_NAME} SYSTEM PUBLIC ${out})
  target_link_libraries(${P_NAME} PUBLIC protobuf::libprotobuf ${P_LIBS})
  if(P_QERPC)
    target_link_libraries(${P_NAME} PUBLIC pellwin_qerpc)
  endif()
  if(P_GRPC)
    target_link_libraries(${P_NAME} PUBLIC pellwin_qerpc_grpc)
  endif()
  set_target_properties(${P_NAME} PROPERTIES OSTREL_PROTO_ROOT ${P_ROOT} OSTREL_PROTO_FILES "${protos}")
endfunction()

# The unit's PCall binding: names the generated service of the schema's
# package in the one template of qerpc/grpcbinding.h.
function(ostrel_proto_grpc_binding proto base out)
  file(READ ${proto} text)
  if(NOT text MATCHES "(^|\n)package ([A-Za-z_][A-Za-z0-9_]*)[ ]*;")
    message(FATAL_ERROR "${proto}: GRPC needs a package without dots")
  endif()
  set(pkg ${CMAKE_MATCH_2})
  get_filename_component(file_name ${proto} NAME)
  file(CONFIGURE OUTPUT ${out}/${base}.qegrpc.h @ONLY CONTENT [=[
// The gRPC binding of @file_name@, made by the build.
#pragma once

#include "@base@.grpc.pb.h"
#include "qerpc/grpcbinding.h"

namespace @pkg@ {

using QERpcServer = ::pellwin::qerpc::QERpcServer<Req, Resp>;
constexpr const char kFullMethod[] = "/@pkg@.QERpc/PCall";

::pellwin::Status _QERpc_PCall_Handler(QERpcServer& srv, ::grpc::ServerContext* ctx, const Req& req,
                                       const ::pellwin::qerpc::UnaryServerInterceptor* interceptor, Resp& out);

// The service object made here must outlive the server: the caller holds it.
std::unique_ptr<::grpc::Service> RegisterQERpcServer(::grpc::ServerBuilder& builder, QERpcServer& srv,
                                                     ::pellwin::qerpc::UnaryServerInterceptor interceptor = {});

}  // namespace @pkg@
]=])
  # Made once here, so a program naming many units does not build each again.
  file(CONFIGURE OUTPUT ${out}/${base}.qegrpc.cc @ONLY CONTENT [=[
// The gRPC binding's code of @file_name@, made by the build.
#include "@base@.qegrpc.h"

namespace @pkg@ {

::pellwin::Status _QERpc_PCall_Handler(QERpcServer& srv, ::grpc::ServerContext* ctx, const Req& req,
                                       const ::pellwin::qerpc::UnaryServerInterceptor* interceptor, Resp& out) {
    return ::pellwin::qerpc::PCallHandler<Req, Resp>(srv, ctx, req, interceptor, kFullMethod, out);
}

std::unique_ptr<::grpc::Service> RegisterQERpcServer(::grpc::ServerBuilder& builder, QERpcServer& srv,
                                                     ::pellwin::qerpc::UnaryServerInterceptor interceptor) {
    return ::pellwin::qerpc::RegisterPCall<QERpc::Service, Req, Resp>(builder, srv, kFullMethod,
                                                                     std::move(interceptor));
}

}  // namespace @pkg@
]=])
endfunction()
