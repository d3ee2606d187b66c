#include "qorvmd/iotcmd.h"

#include "baselib/common/clock.h"

namespace pellwin::qorvmd {

IotCmd NewIotCmd(std::shared_ptr<::common::QeiotCmd> msg) {
    if (!msg) {
        msg = std::make_shared<::common::QeiotCmd>();
        msg->set_timestamp(common::GetTimeMs());
    }
    return IotCmd(std::move(msg));
}

BaseCmd IotCmd::CreateBCmd() const {
    // A command of a repeated field keeps its address while others are
    // added; the alias keeps the whole message alive with it.
    ::common::BaseCmd* added = msg_->add_cmds();
    return BaseCmd(std::shared_ptr<::common::BaseCmd>(msg_, added), std::make_shared<IotCmd>(*this));
}

BaseCmd NewBaseCmd(std::shared_ptr<::common::BaseCmd> cmd) {
    BaseCmd b(std::move(cmd), nullptr);
    if (!b.cmd_) b.Reset();
    return b;
}

void BaseCmd::Reset() {
    if (cmd_) {
        cmd_->Clear();
    } else {
        cmd_ = std::make_shared<::common::BaseCmd>();
    }
}

}  // namespace pellwin::qorvmd
