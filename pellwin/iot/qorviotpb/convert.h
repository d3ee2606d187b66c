// Conversions between the compact record and the protocol-buffer command
// record, used where a local link or the audio service meets the rest of the
// agent. The copying forms leave the source as it was; the moving forms hand
// the integer, string and float lists over instead of copying them.
#pragma once

#include "base/common/common.pb.h"
#include "iot/qorviotpb/iotpb.h"

namespace pellwin::qorviotpb {

// T = RPCType, ans = Ans != 0, seq = the low 32 bits of Seq; sdid_bitmap and
// class_code stay empty.
::common::QeiotCmd ConvertToQeiotCmd(const Iotpb& p);
::common::QeiotCmd ConvertToQeiotCmd(Iotpb&& p);

// Ver = 1, RPCType = the low 8 bits of t, Seq = seq sign-extended; the counts
// are filled in when the result is packed.
Iotpb ConvertToIotPB(const ::common::QeiotCmd& q);
Iotpb ConvertToIotPB(::common::QeiotCmd&& q);

}  // namespace pellwin::qorviotpb
