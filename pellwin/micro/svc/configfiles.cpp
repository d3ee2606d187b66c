// The record written back: as one JSON text, as one file, or split into the
// seven files of a configuration folder. Every file is private (0600): the
// records hold account passwords and keys.
#include "baselib/common/files.h"
#include "baselib/common/format.h"
#include "jsonrecord/jsonrecord.h"
#include "micro/svc/config.h"

namespace pellwin::svc {

namespace {

Status writeFile(const std::string& path, const std::string& body) {
    auto st = common::CreatePrivateFile(path, Bytes(body.begin(), body.end()));
    if (!st) return Error::Format("common.CreateFile(%s, []byte(fbody)), %s", path, st.error());
    return Ok();
}

template <typename T>
Status writeJson(const std::string& path, const T& value) {
    auto text = jsonrecord::EncodeIndented(value);
    if (!text) return text.error();
    return writeFile(path, text.value());
}

}  // namespace

std::string MSConfig::ToJsonFormat() const {
    auto text = jsonrecord::EncodeIndented(*this);
    return text ? text.value() : std::string();
}

Status MSConfig::WriteConf(const std::string& folder) const {
    if (folder.empty()) return Error("wdir is null");
    const auto in = [&](const char* name) { return Sprintf("%s/%s", folder, name); };
    Status st = writeJson(in("public.json"), Public);
    if (st) st = writeJson(in("listen.json"), Listen);
    if (st) st = writeJson(in("log.json"), Log);
    if (st) st = writeJson(in("dbs.json"), Dbs);
    if (st) st = writeJson(in("qemqcli.json"), Qemqclis);
    if (st) st = writeJson(in("private.json"), PrivateConfig);
    if (st) st = writeJson(in("server.json"), *this);
    return st;
}

Status MSConfig::WriteConfToFile(const std::string& path) const { return writeJson(path, *this); }

Status MSConfig::WriteConfAdv(const std::string& folder, const RawJson& value) const {
    auto st = WriteConf(folder);
    if (!st) return st;
    return writeJson(Sprintf("%s/%s", folder, "run_private.json"), value);
}

}  // namespace pellwin::svc
