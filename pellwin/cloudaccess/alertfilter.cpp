// What an alert record says about its stored file: whether it can be
// fetched, from which provider, under which key and cache names.
#include <cctype>
#include <filesystem>

#include "baselib/common/clock.h"
#include "baselib/common/files.h"
#include "cloudaccess/cloudaccess.h"
#include "httpclient/httpclient.h"
#include "oss/core/settings.h"
#include "osssign/osssign.h"

namespace pellwin::cloudaccess {
namespace {

// The first value read as milliseconds.
constexpr int64_t kFirstMillis = 1656251223001;
constexpr size_t kMaxDeviceId = 64;
constexpr size_t kMinObjectPath = 10;

// A list as the agent's logs print one: "[1 2 3]".
std::string listText(const google::protobuf::RepeatedField<int64_t>& v) {
    std::string out = "[";
    for (int i = 0; i < v.size(); ++i) out += (i ? " " : "") + std::to_string(v.Get(i));
    return out + "]";
}

bool deviceIdChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '.' || c == '-'; }

}  // namespace

std::string PintText(const AlertInfo& alert) { return listText(alert.pint()); }

Status CheckDeviceId(const std::string& did) {
    bool ok = !did.empty() && did.size() <= kMaxDeviceId && did != "." && did != "..";
    for (unsigned char c : did) ok = ok && deviceIdChar(c);
    if (!ok) return Error::Format("did: %s, not a valid device id", did.substr(0, kMaxDeviceId + 1));
    return Ok();
}

Status CloudAccess::FilterAlert(const AlertInfo& alert) {
    const int32_t cs = alert.cs_state();
    if (cs != 1 && cs != 10 && cs != 11 && cs != 12) return Error::Format("CsState: %d, not support cloud file", cs);
    if (alert.pint_size() < 5) return Error::Format("pint: %s, 数值个数不合法(小于5)", listText(alert.pint()));
    const int64_t saveType = alert.pint(3);
    if (saveType != 1 && saveType != 3 && saveType != 4)
        return Error::Format("save_type(Pint[3]): %d, 目前不支持的值", saveType);
    if (alert.pstr_size() == 0) return Error("pstr is nil");
    if (alert.pstr(0).empty()) return Error("Pstr[0]: is nil");
    if (alert.clouds_size() == 0) return Error("CloudsSize: is zero");
    if (alert.img_length() > alert.clouds_size())
        return Error::Format("ImgLength(%d) > CloudsSize(%d), 数值不合法", alert.img_length(), alert.clouds_size());
    return Ok();
}

int32_t CloudAccess::GetProvider(const std::string& url) {
    const oss::core::StorageSettings s = oss::core::GetStorageSettings();
    // Provider B first: its suffix is the more specific one.
    if (!s.txDomainSuffix.empty() && url.find(s.txDomainSuffix) != std::string::npos) return oss::core::OssType::Tx;
    if (!s.aliDomainSuffix.empty() && url.find(s.aliDomainSuffix) != std::string::npos) return oss::core::OssType::Ali;
    return 0;
}

Result<std::string> CloudAccess::getObjKey(const AlertInfo& alert) {
    if (alert.pstr_size() == 0) return Error("pstr is nil");
    const std::string& text = alert.pstr(0);
    auto url = httpclient::ParseUrl(text);
    if (!url) return url.error();
    const std::string target = url.value().target;
    auto path = osssign::PercentDecode(target.substr(0, target.find('?')));
    if (!path) return Error::Format("url: %s, bad escape in the path", text);
    if (path->size() <= kMinObjectPath) return Error::Format("url: %s, parse objKey not match", text);
    return path->substr(1);
}

std::string CloudAccess::GetYMD(int64_t t) {
    if (t >= kFirstMillis) t /= 1000;
    const common::Ymd d = common::Ts2Ymd(t);
    return Sprintf("%d-%d-%d", d.year, d.month, d.day);
}

Result<SaveFileName> CloudAccess::saveFileName(const std::string& did, const AlertInfo& alert) const {
    if (Status st = CheckDeviceId(did); !st) return st.error();
    if (alert.pint_size() == 0) return Error("pint is empty, no file time");
    const int64_t t = alert.pint(alert.pint_size() - 1);
    const std::string base = Sprintf("%s/D-%s/%s/%d", CacheDir, did, GetYMD(t), t);
    // The names are built from checked parts; this keeps it so.
    const std::filesystem::path root = std::filesystem::path(CacheDir).lexically_normal();
    const std::filesystem::path full = std::filesystem::path(base).lexically_normal();
    const auto rel = full.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") return Error::Format("%s is outside the cache", base);
    SaveFileName names{base + ".qorv", base + ".jpg"};
    if (Status st = common::CreateDir(names.Media); !st) return st.error();
    return names;
}

Result<SaveFileName> CloudAccess::GetSaveFileName(const std::string& did, const AlertInfo& alert) {
    std::lock_guard<std::mutex> held(lock);
    return saveFileName(did, alert);
}

}  // namespace pellwin::cloudaccess
