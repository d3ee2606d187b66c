#include "cloudaccess/cloudaccess.h"

#include <filesystem>

#include "baselib/common/files.h"
#include "logs/qelog.h"
#include "oss/oss.h"

namespace pellwin::cloudaccess {
namespace {

using oss::core::OssType;

int64_t within(int64_t v, int64_t lo, int64_t hi, int64_t otherwise) { return v >= lo && v <= hi ? v : otherwise; }

// The size of a cached file; 0 when there is none.
int64_t cachedSize(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<int64_t>(n);
}

bool isFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

CloudAccess::CloudAccess(const CloudSettings& s)
    : CacheDir(s.CacheDir),
      connectTimeoutSec(within(s.ConnectTimeoutSec, 3, 30, 8)),
      readWriteTimeout(within(s.ReadWriteTimeoutSec, 30, 120, 60)) {}

Status CloudAccess::OssConfig(const std::string& did, const cloudaccess::OssConfig& conf) {
    std::lock_guard<std::mutex> held(lock);
    // The id names a cache directory: refused before it reaches any path.
    if (Status st = CheckDeviceId(did); !st) return st;
    if (did != Did) clis.clear();
    Did = did;
    if (conf.ProviderType == OssType::Ali) ossConfig = conf;
    else if (conf.ProviderType == OssType::Tx) cosConfig = conf;
    else return Error::Format("不支持的conf.ProviderType: %d", conf.ProviderType);

    oss::core::Config c;
    c.OssType = conf.ProviderType;
    c.Endpoint = conf.Endpoint;
    c.AccessID = conf.AccessKeyid;
    c.AccessKey = conf.AccessKeysecret;
    c.Bucket = conf.Bucket;
    c.Token = conf.SecurityToken;
    oss::core::ClientOption timeouts;
    timeouts.Kind = oss::core::ClientOption::kTimeouts;
    timeouts.First = connectTimeoutSec;
    timeouts.Second = readWriteTimeout;
    auto cli = oss::NewOssClient(c, {timeouts});
    if (!cli) return Error::Format("oss.NewOssClient(_conf), %s", cli.error());

    bool existCli = false;
    for (auto& have : clis) {
        if (have->GetConfig().OssType.Int32() == conf.ProviderType) {
            have = cli.value();
            existCli = true;
            break;
        }
    }
    if (!existCli) clis.push_back(cli.value());
    logs::DefaultLog()->Debugf("did: %s, type: %d, endpoint: %s, keyid: %s, clis.Len: %d, existCli: %v.", did,
                               conf.ProviderType, conf.Endpoint, oss::core::MaskKeyId(conf.AccessKeyid), clis.size(),
                               existCli);
    return Ok();
}

Result<oss::core::OssClientPtr> CloudAccess::clientOf(int32_t provider) const {
    for (const auto& cli : clis)
        if (cli->GetConfig().OssType.Int32() == provider) return cli;
    return Error::Format("GetcliByProvider(%d), not match", provider);
}

Result<oss::core::OssClientPtr> CloudAccess::GetcliByProvider(int32_t provider) {
    std::lock_guard<std::mutex> held(lock);
    return clientOf(provider);
}

const std::string& CloudAccess::decKeyOf(int32_t provider) const {
    return provider == OssType::Tx ? cosConfig.DecKey : ossConfig.DecKey;
}

FileResult CloudAccess::OssAlertFileGet(const AlertInfo& alert) {
    std::lock_guard<std::mutex> held(lock);
    if (Status st = FilterAlert(alert); !st) return {"", st};
    const std::string& url = alert.pstr(0);
    const int32_t provider = GetProvider(url);
    if (provider == 0) return {"", Error::Format("ca.GetProvider(%s) == 0, 不支持的Provider", url)};
    auto cli = clientOf(provider);
    if (!cli) return {"", cli.error()};
    auto names = saveFileName(Did, alert);
    if (!names) return {"", names.error()};
    const std::string& fp = names.value().Media;
    const int64_t cached = cachedSize(fp);
    const int64_t total = alert.clouds_size();
    logs::DefaultLog()->Debugf("OssAlertFileGet, type: %d, start: %d, end: %d, fp: %s(%s).", provider, cached, total, fp,
                               url);
    if (cached < total) {
        auto key = getObjKey(alert);
        if (!key) return {fp, key.error()};
        if (Status st = cli.value()->AppendRangeToFile(key.value(), fp, cached, total); !st)
            return {fp, Error::Format("cli.GetToFileRange(%s, %s, %d, %d), %s", key.value(), fp, cached, total, st.error())};
        logs::DefaultLog()->Debugf("OssAlertFileGet, ca.cli.GetToFileRange(%s, %s, %d, %d), OK.", key.value(), fp, cached,
                                   total);
    } else {
        logs::DefaultLog()->Debugf("fp: %s, total: %d, use cache.", fp, total);
    }
    return {fp, Ok()};
}

FileResult CloudAccess::OssAlertFileGetImage(const AlertInfo& alert) {
    std::lock_guard<std::mutex> held(lock);
    if (Status st = FilterAlert(alert); !st) return {"", st};
    const std::string& url = alert.pstr(0);
    const int32_t provider = GetProvider(url);
    if (provider == 0) return {"", Error::Format("ca.GetProvider(%s) == 0, 不支持的Provider", url)};
    auto names = saveFileName(Did, alert);
    if (!names) return {"", names.error()};
    const std::string& media = names.value().Media;
    const std::string& jpg = names.value().Thumbnail;
    if (isFile(jpg)) {
        logs::DefaultLog()->Debugf("OssAlertFileGetImage, fp: %s, total: %d, use cache.", jpg, alert.img_length());
        return {jpg, Ok()};
    }
    if (alert.img_length() == 0)
        return {jpg, Error::Format("alert.Timestamp: %d, cid: %d, pint: %s, 不存在缩略图", alert.timestamp(), alert.cid(),
                                   PintText(alert))};
    const int64_t cached = cachedSize(media);
    // The head before the thumbnail: 18 bytes, 26 with the face block.
    const int64_t end = int64_t(alert.img_length()) + (alert.img_face() == 1 ? 26 : 18);
    auto cli = clientOf(provider);
    if (!cli) return {jpg, cli.error()};
    logs::DefaultLog()->Debugf("OssAlertFileGetImage(), %s, start: %d, end: %d, pstr: %s.", media, cached, end, url);
    if (cached < end) {
        auto key = getObjKey(alert);
        if (!key) return {jpg, key.error()};
        if (Status st = cli.value()->AppendRangeToFile(key.value(), media, cached, end); !st)
            return {jpg, Error::Format("cli.GetToFileRange(%s, %s, %d, %d), %s", key.value(), media, cached, end, st.error())};
        logs::DefaultLog()->Debugf("OssAlertFileGetImage, cli.GetToFileRange(%s, %s, %d, %d), OK.", key.value(), media,
                                   cached, end);
    } else {
        logs::DefaultLog()->Debugf("fp: %s, total: %d, use cache.", media, end);
    }
    auto images = GetImages(media, decKeyOf(provider));
    if (!images) return {jpg, Error::Format("GetImages(%s), %s", media, images.error())};
    if (Status st = common::CreateFile(jpg, images.value().front().ImageBody); !st) return {jpg, st};
    return {jpg, Ok()};
}

}  // namespace pellwin::cloudaccess
