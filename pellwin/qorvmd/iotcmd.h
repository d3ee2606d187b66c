// Builders with which the recorder composes the command record of an event
// report: IotCmd wraps one QeiotCmd, BaseCmd one of its commands and
// remembers the IotCmd that made it. Wrappers share the message they wrap.
#pragma once

#include <memory>

#include "base/common/common.pb.h"

namespace pellwin::qorvmd {

class BaseCmd;

class IotCmd {
public:
    // The fields of the wrapped message, directly.
    ::common::QeiotCmd* operator->() const { return msg_.get(); }
    ::common::QeiotCmd& operator*() const { return *msg_; }
    const std::shared_ptr<::common::QeiotCmd>& Msg() const { return msg_; }

    // A new empty command appended to the message's cmds, owned by this.
    BaseCmd CreateBCmd() const;

private:
    friend IotCmd NewIotCmd(std::shared_ptr<::common::QeiotCmd> msg);
    explicit IotCmd(std::shared_ptr<::common::QeiotCmd> msg) : msg_(std::move(msg)) {}
    std::shared_ptr<::common::QeiotCmd> msg_;
};

class BaseCmd {
public:
    ::common::BaseCmd* operator->() const { return cmd_.get(); }
    ::common::BaseCmd& operator*() const { return *cmd_; }
    const std::shared_ptr<::common::BaseCmd>& Cmd() const { return cmd_; }

    // The IotCmd that created this command; null for one made on its own.
    const std::shared_ptr<IotCmd>& Owner() const { return owner_; }

    // Clears the wrapped command (making one if there is none), leaving its
    // pint, pfloat, pstr and pbs empty.
    void Reset();

private:
    friend class IotCmd;
    friend BaseCmd NewBaseCmd(std::shared_ptr<::common::BaseCmd> cmd);
    BaseCmd(std::shared_ptr<::common::BaseCmd> cmd, std::shared_ptr<IotCmd> owner)
        : cmd_(std::move(cmd)), owner_(std::move(owner)) {}
    std::shared_ptr<::common::BaseCmd> cmd_;
    std::shared_ptr<IotCmd> owner_;
};

// Wraps msg; without one, a new message stamped with the current time in
// milliseconds since 1970.
IotCmd NewIotCmd(std::shared_ptr<::common::QeiotCmd> msg = nullptr);

// Wraps cmd; without one, a fresh command made through Reset.
BaseCmd NewBaseCmd(std::shared_ptr<::common::BaseCmd> cmd = nullptr);

}  // namespace pellwin::qorvmd
