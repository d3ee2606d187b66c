#include "controller/cloudconvert.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "cloudaccess/cloudaccess.h"
#include "common/global/conf.h"
#include "controller/cloudpaths.h"
#include "logs/qelog.h"
#include "util/util.h"

extern char** environ;

namespace pellwin::controller {

namespace {

std::string InfoPath(const std::string& path) { return path + "_info"; }

// The converter's exit code, or the reason it could not be started or
// waited for. The key is an argument of its own: no shell sees it.
Result<int> RunConverter(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return Error(std::string("start: ") + std::strerror(rc));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return Error(std::string("wait: ") + std::strerror(errno));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return Error("killed by signal " + std::to_string(WTERMSIG(status)));
}

}  // namespace

std::pair<CloudFileInfo, bool> GetCloudFileInfo(const std::string& path, const Bytes& payload,
                                                const std::string& mp4) {
    auto log = logs::DefaultLog();
    CloudFileInfo rec;
    const std::string info = InfoPath(path);
    if (util::FileExists(info)) {
        auto text = util::ReadFile(info);
        rapidjson::Document d;
        if (!text.ok()) {
            log->Errorf("ReadFile err: %v", text.error().text());
        } else if (d.Parse(reinterpret_cast<const char*>(text.value().data()), text.value().size()).HasParseError() ||
                   !d.IsObject() || !d.HasMember("size") || !d["size"].IsInt64() || !d.HasMember("md5") ||
                   !d["md5"].IsString()) {
            log->Errorf("Unmarshal err: %v", std::string("not a size record"));
        } else {
            rec.size = d["size"].GetInt64();
            rec.md5 = d["md5"].GetString();
        }
    }
    const bool same = rec.size == static_cast<int64_t>(payload.size()) && !rec.md5.empty() &&
                      rec.md5 == util::MD5(payload) && util::FileExists(mp4);
    if (same) return {rec, true};
    return {CloudFileInfo{static_cast<int64_t>(payload.size()), util::MD5(payload)}, false};
}

void SaveCloudFileInfo(const std::string& path, const Bytes& payload) {
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    const std::string md5 = util::MD5(payload);
    w.StartObject();
    w.Key("size");
    w.Int64(static_cast<int64_t>(payload.size()));
    w.Key("md5");
    w.String(md5.c_str());
    w.EndObject();
    auto st = util::WriteFile(InfoPath(path), ToBytes(std::string_view(out.GetString(), out.GetSize())));
    if (!st.ok()) logs::DefaultLog()->Errorf("write cloud info file err: %v", st.error().text());
    else logs::DefaultLog()->Debugf("down file: %s already generate conf", path);
}

void playCloudFileConvertToMp4(const PlayCloudFile::Req& req) {
    auto log = logs::DefaultLog();
    const std::string& did = req.did();
    const int64_t fid = req.file_id();
    log->Debugf("convert to mp4 start, did: %s , fileId: %d", did, fid);
    std::optional<std::string> failed;
    auto finish = [&] {
        if (failed) log->Errorf("convert to mp4 fail, did: %s , fileId: %d , err: %v", did, fid, *failed);
        else log->Debugf("convert to mp4 ok, did: %s , fileId: %d", did, fid);
    };
    if (auto st = cloudaccess::CheckDeviceId(did); !st.ok()) {
        failed = st.error().text();
        return finish();
    }
    const Bytes payload = ToBytes(req.payload());
    const std::string input = GetCloudDownFileName(did, fid);
    const std::string output = GetCloudSaveFileName(did, fid);
    auto [rec, unchanged] = GetCloudFileInfo(input, payload, output);
    if (unchanged) {
        log->Debugf("conv2mp4 did: %s, fileid: %d, filesize: %d no change", did, fid, rec.size);
        return finish();
    }
    if (auto st = util::WriteFile(input, payload); !st.ok()) {
        failed = st.error().text();
        log->Errorf("conv2mp4 did: %s, fileid: %d, err: %v", did, fid, *failed);
        return finish();
    }
    const std::string tool = global::PrivateConf.CloudConvTool;
    auto ran = RunConverter({tool, "-i", input, "-o", output, "-k", req.dec_key()});
    if (!ran.ok() || ran.value() != 0) {
        failed = ran.ok() ? "exit status " + std::to_string(ran.value()) : ran.error().text();
        // The key stays out of the logged command line.
        log->Errorf("conv2mp4 did: %s, fileid: %d, err: %v, cmd: %s -i %s -o %s -k", did, fid, *failed, tool, input,
                    output);
        return finish();
    }
    if (auto st = util::FileRemove(input); !st.ok()) {
        failed = st.error().text();
        log->Errorf("conv2mp4 did: %s, fileid: %d, FileRemove(%s) err: %v", did, fid, input, *failed);
    }
    const std::string produced = output + "_1.mp4";
    if (!util::FileExists(produced)) {
        log->Errorf("conv2mp4 did: %s, fileid: %d, file: %s not exist", did, fid, produced);
        return finish();
    }
    if (std::rename(produced.c_str(), output.c_str()) != 0) {
        const std::string e = std::strerror(errno);
        failed = e;
        log->Errorf("conv2mp4 did: %s, fileid: %d, Rename err: %v", did, fid, e);
        return finish();
    }
    log->Debugf("conv2mp4 did: %s, fileid: %d, filename: %s, body.Len: %d.", did, fid, output, payload.size());
    SaveCloudFileInfo(input, payload);
    finish();
}

}  // namespace pellwin::controller
