#include "uauser/userqorvpp.h"

#include <string_view>

#include "baselib/common/format.h"
#include "baselib/common/io.h"
#include "iot/qorviotpb/convert.h"
#include "logs/qelog.h"
#include "qorvpp/qorvpp.h"
#include "qorvpp/split.h"

namespace pellwin::uauser {

namespace {

constexpr std::string_view kSplitFailed = "qorvpp.QorvppSplit(b), ";

Uqorvpp recordOf(qorvpp::Qorvpp& f) {
    Uqorvpp u;
    u.Length = f.Length;
    u.Seq = f.Seq;
    u.Direct = f.Direct;
    u.CmdType = f.CmdType;
    u.Crc16 = f.Crc16;
    if (f.CmdType == qorvpp::kCmdTypeIotpb && f.QorvIotpb)
        u.QeiotCmd = std::make_shared<::common::QeiotCmd>(qorviotpb::ConvertToQeiotCmd(std::move(*f.QorvIotpb)));
    else
        u.Payload.assign(f.Payload.begin(), f.Payload.end());
    return u;
}

}  // namespace

Result<std::vector<Uqorvpp>> UserQorvpp::GoInputByte(const Bytes& input, int) {
    auto log = logs::DefaultLog();
    std::lock_guard<std::mutex> l(mu_);
    // Appended in place and cut back on failure: the kept bytes then are
    // exactly those of before the call.
    const size_t before = kept_.size();
    Append(kept_, input);
    log->Debugf("UserQorvpp.GoInputByte, input: [%x], gathered: %d bytes.", input, kept_.size());
    std::vector<Uqorvpp> out;
    size_t pos = 0;
    for (;;) {
        const uint8_t* at = kept_.data() + pos;
        auto cut = qorvpp::QorvppSplitSize(at, kept_.size() - pos);
        if (!cut.ok()) {
            kept_.resize(before);
            return Error(std::string(kSplitFailed) + cut.error().text());
        }
        if (cut.value() == 0) {
            kept_.erase(kept_.begin(), kept_.begin() + static_cast<long>(pos));
            log->Debugf("UserQorvpp.GoInputByte, frames: %d, kept: [%x].", out.size(), kept_);
            return out;
        }
        qorvpp::Qorvpp frame;
        BytesReader r(at, cut.value());
        if (Status st = frame.UnpackByIO(r); !st) {
            kept_.resize(before);
            return Error::Format("l.Unpack(cmdb), %s", st.error());
        }
        if (log->Enabled(logs::Level::Debug))
            log->Debugf("UserQorvpp.GoInputByte, frame: [%x].", Bytes(at, at + cut.value()));
        out.push_back(recordOf(frame));
        pos += cut.value();
    }
}

Result<Bytes> UserQorvpp::GoEncode(const Uqorvpp& u) const {
    // Fields wider than their byte on the wire are refused, not cut.
    if (u.Seq < 0 || u.Seq > 0xFF) return Error::Format("seq: %d, not in 0..255", u.Seq);
    if (u.Direct < 0 || u.Direct > 1) return Error::Format("direct: %d, not 0 or 1", u.Direct);
    if (u.CmdType < 0 || u.CmdType > 0x7F) return Error::Format("cmd_type: %d, not in 0..127", u.CmdType);
    qorvpp::Qorvpp f;
    f.Seq = static_cast<uint8_t>(u.Seq);
    f.Direct = static_cast<uint8_t>(u.Direct);
    f.CmdType = static_cast<uint8_t>(u.CmdType);
    if (u.CmdType == qorvpp::kCmdTypeIotpb && u.QeiotCmd)
        f.QorvIotpb = std::make_shared<qorviotpb::Iotpb>(qorviotpb::ConvertToIotPB(*u.QeiotCmd));
    else
        f.Payload.assign(u.Payload.begin(), u.Payload.end());
    return f.Pack();
}

bool LostFrameHeader(const Error& e) { return e.text().rfind(kSplitFailed, 0) == 0; }

Bytes UserQorvpp::Kept() const {
    std::lock_guard<std::mutex> l(mu_);
    return kept_;
}

}  // namespace pellwin::uauser
