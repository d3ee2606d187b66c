// The thumbnails of a cached cloud media file.
#include "baselib/common/files.h"
#include "cloudaccess/cloudaccess.h"
#include "micro/common/clouds/media/qorvcloud/qorvfile.h"

namespace pellwin::cloudaccess {
namespace {

// Byte 14 of every header layout: bits 3..5 give the encryption type.
constexpr size_t kEncByte = 14;

}  // namespace

Result<std::vector<qorvcloud::ImageInfo>> CloudAccess::GetImages(const std::string& path, const std::string& key) {
    qorvcloud::QorvFile f;
    if (!key.empty())
        if (Status st = f.SetAesKey(Bytes(key.begin(), key.end())); !st) return Error::Format("qorv.SetAesKey(), %s", st.error());
    auto data = common::ReadFileToByte(path);
    if (!data) return Error::Format("common.ReadFileToByte(), %s", data.error());
    const size_t read = data.value().size();
    // Without the key an encrypted image would come out as noise, not as an error.
    if (key.empty() && read > kEncByte && ((data.value()[kEncByte] >> 3) & 0x07) != 0)
        return Error("GetImages(), the file is encrypted and no key is configured for its provider");
    if (Status st = f.StreamWrite(data.value()); !st) return Error::Format("qorv.StreamWrite(), %s", st.error());
    if (Status st = f.UnpackHeader(); !st)
        return Error::Format("qorv.GetAVFormat(), fp: %s(%d, %d), %s", path, read, f.GetRbLen(), st.error());
    auto images = f.ReadImages();
    if (!images) return Error::Format("qorv.GetJPGs(), %s", images.error());
    if (images.value().empty() || images.value().front().ImageBody.empty()) return Error("GetImages(), not find imgs");
    return images;
}

}  // namespace pellwin::cloudaccess
