#include "logic/lwritecustomerdata.h"

#include "logic/ravlinkop.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(WriteCustomerData) {
    return RavlinkOp<WriteCustomerData::Resp>(
        ctx, req.did(),
        [&](uauser::Ravlink& l) { return l.WriteCustomerData(Bytes(req.payload().begin(), req.payload().end())); },
        NoFill{}, [] { return std::string("conn.WriteCustomerData()"); });
}

}  // namespace pellwin::logic
