// The diagnostic dumps of a FlvCtx: raw audio, video, converted and
// talk-back audio of the devices the settings list, and single pictures.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "baselib/common/format.h"
#include "common/global/conf.h"
#include "common/global/flvctx.h"
#include "common/global/flvctx_state.h"
#include "logs/qelog.h"
#include "baselib/common/files.h"

namespace pellwin::global {

void DumpFile::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

namespace {

constexpr int32_t kFormatOtherVideo = 3;
constexpr int32_t kFormatJpeg = 4;
constexpr int64_t kPictureLimit = 80;
constexpr int64_t kFactoryPictureLimit = 80000;

bool listed(const std::vector<std::string>& dids, const std::string& did) {
    return std::find(dids.begin(), dids.end(), did) != dids.end();
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Ignores what a failing or short write loses: the dumps are diagnostic.
void writeAll(int fd, const Bytes& data) {
    size_t off = 0;
    while (off < data.size()) {
        const ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        off += size_t(n);
    }
}

// Appends to the open dump, or makes it under `path` first. A file that
// cannot be made loses these bytes only; the next call tries again.
void writeDump(DumpFile& f, const std::function<std::string()>& path, const Bytes& data,
               const std::function<void(const std::string&)>& logCreated) {
    if (f.fd >= 0) {
        writeAll(f.fd, data);
        return;
    }
    auto log = logs::DefaultLog();
    const std::string name = path();
    if (auto st = common::CreateDir(name); !st) {
        log->Warnf("common.CreateDir(%s), %s.", folderOf(name), st.error());
        return;
    }
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        log->Warnf("os.Create(%s), %s.", name, std::strerror(errno));
        return;
    }
    f.fd = fd;
    logCreated(name);
    writeAll(f.fd, data);
}

void savePicture(const std::string& did, const std::string& name, int64_t seq, const Bytes& data) {
    auto log = logs::DefaultLog();
    if (auto st = common::CreateDir(name); !st) {
        log->Warnf("common.CreateDir(%s), %s.", folderOf(name), st.error());
        return;
    }
    if (auto st = common::CreateFile(name, data); !st) {
        log->Warnf("common.CreateFile(%s, %d), %s.", name, data.size(), st.error());
        return;
    }
    if (seq <= 9) log->Infof("did: %s, save: [%s], OK.", did, name);
}

// The four audio dumps: did listed in record_aac_dids, one file each.
void audioDump(FlvCtx::State& st, const char* op, const std::string& did, const Bytes& data,
               DumpFile FlvCtx::State::*file, const std::function<std::string()>& path) {
    if (!listed(PrivateConf.RecordAacDids, did)) return;
    std::lock_guard<std::mutex> g(st.dumpMu);
    writeDump(st.*file, path, data, [&](const std::string& name) {
        logs::DefaultLog()->Infof("%s, did: %s, create: %s, length: %d, OK.", op, did, name, data.size());
    });
}

}  // namespace

void FlvCtx::AppendAudio(const std::string& did, int64_t timestamp, const Bytes& data, int32_t format) {
    audioDump(*st_, "AppendAudio", did, data, &State::audioFD,
              [&] { return Sprintf("%s/%s/%d.audio.%d", PrivateConf.RecordDir, did, timestamp, format); });
}

// The converted audio's dump is logged as the raw audio's is.
void FlvCtx::AppendCAudio(const std::string& did, int64_t timestamp, const Bytes& data, int32_t format) {
    audioDump(*st_, "AppendAudio", did, data, &State::audioCFD,
              [&] { return Sprintf("%s/%s/%d.audio.%d", PrivateConf.DumpDir, did, timestamp, format); });
}

void FlvCtx::AppendA2DIn(const std::string& did, int64_t timestamp, const Bytes& data) {
    audioDump(*st_, "AppendA2DIn", did, data, &State::audioA2DIn,
              [&] { return Sprintf("%s/%s/%d_a2d_in.audio", PrivateConf.DumpDir, did, timestamp); });
}

void FlvCtx::AppendA2DOut(const std::string& did, int64_t timestamp, const Bytes& data) {
    audioDump(*st_, "AppendA2DOut", did, data, &State::audioA2DOut,
              [&] { return Sprintf("%s/%s/%d_a2d_out.audio", PrivateConf.DumpDir, did, timestamp); });
}

void FlvCtx::AppendVideo(const std::string& did, int64_t seq, int64_t timestamp, const Bytes& data, bool /*iframe*/,
                         int32_t format) {
    if (!listed(PrivateConf.RecordVideoDids, did)) return;
    const int64_t limit = PrivateConf.Factory.Enable ? kFactoryPictureLimit : kPictureLimit;
    if (format == kFormatOtherVideo || (format == kFormatJpeg && seq < limit)) {
        savePicture(did, Sprintf("%s/%s/%04d/%06d.jpeg", PrivateConf.RecordDir, did, Idx, seq), seq, data);
        return;
    }
    std::lock_guard<std::mutex> g(st_->dumpMu);
    writeDump(
        st_->videoFD, [&] { return Sprintf("%s/%s/%d.video.%d", PrivateConf.RecordDir, did, timestamp, format); },
        data, [&](const std::string& name) { logs::DefaultLog()->Infof("AppendVideo, create: %s, OK.", name); });
}

void FlvCtx::CloseAudio() {
    std::lock_guard<std::mutex> g(st_->dumpMu);
    st_->audioFD.close();
}

void FlvCtx::CloseVideo() {
    std::lock_guard<std::mutex> g(st_->dumpMu);
    st_->videoFD.close();
}

bool FlvCtx::GetRecord(const std::string& did) const { return listed(PrivateConf.RecordAacDids, did); }

}  // namespace pellwin::global
