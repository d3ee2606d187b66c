#include "iot/qorviotpb/convert.h"

#include <utility>

namespace pellwin::qorviotpb {
namespace {

void headToQeiot(const Iotpb& p, ::common::QeiotCmd& q) {
    q.set_t(p.RPCType);
    q.set_ans(p.Ans != 0);
    q.set_did(p.Did);
    q.set_sdid(p.Sdid);
    q.set_seq(static_cast<int32_t>(static_cast<uint32_t>(p.Seq)));
    q.set_timestamp(static_cast<int64_t>(p.TimeStamp));
}

void headToIotpb(const ::common::QeiotCmd& q, Iotpb& p) {
    p.Ver = 1;
    p.RPCType = static_cast<uint8_t>(q.t());
    p.Ans = q.ans() ? 1 : 0;
    p.Did = q.did();
    p.Sdid = q.sdid();
    p.Seq = static_cast<uint64_t>(static_cast<int64_t>(q.seq()));
    p.TimeStamp = static_cast<uint64_t>(q.timestamp());
}

// Fills a protocol-buffer command from a compact one; Move says whether the
// source lists may be taken.
template <bool Move, typename Src>
void cmdToQeiot(Src& c, ::common::BaseCmd& b) {
    b.set_cid(c.Cid);
    b.mutable_pint()->Add(c.Ints.begin(), c.Ints.end());
    b.mutable_pfloat()->Add(c.Floats.begin(), c.Floats.end());
    b.mutable_pstr()->Reserve(static_cast<int>(c.Strs.size()));
    for (auto& s : c.Strs) {
        if constexpr (Move) {
            b.add_pstr(std::move(s));
        } else {
            b.add_pstr(s);
        }
    }
    b.set_pbs(std::string(c.Bytes.begin(), c.Bytes.end()));
}

template <bool Move, typename Src>
void cmdToIotpb(Src& b, BaseCmd& c) {
    c.Cid = b.cid();
    c.Ints.assign(b.pint().begin(), b.pint().end());
    c.Floats.assign(b.pfloat().begin(), b.pfloat().end());
    c.Strs.reserve(static_cast<size_t>(b.pstr_size()));
    if constexpr (Move) {
        for (auto& s : *b.mutable_pstr()) c.Strs.push_back(std::move(s));
    } else {
        for (const auto& s : b.pstr()) c.Strs.push_back(s);
    }
    c.Bytes.assign(b.pbs().begin(), b.pbs().end());
}

}  // namespace

::common::QeiotCmd ConvertToQeiotCmd(const Iotpb& p) {
    ::common::QeiotCmd q;
    headToQeiot(p, q);
    for (const auto& c : p.Cmds) cmdToQeiot<false>(c, *q.add_cmds());
    return q;
}

::common::QeiotCmd ConvertToQeiotCmd(Iotpb&& p) {
    ::common::QeiotCmd q;
    headToQeiot(p, q);
    for (auto& c : p.Cmds) cmdToQeiot<true>(c, *q.add_cmds());
    p.Cmds.clear();
    return q;
}

Iotpb ConvertToIotPB(const ::common::QeiotCmd& q) {
    Iotpb p;
    headToIotpb(q, p);
    p.Cmds.resize(static_cast<size_t>(q.cmds_size()));
    for (int i = 0; i < q.cmds_size(); ++i) cmdToIotpb<false>(q.cmds(i), p.Cmds[static_cast<size_t>(i)]);
    return p;
}

Iotpb ConvertToIotPB(::common::QeiotCmd&& q) {
    Iotpb p;
    headToIotpb(q, p);
    p.Cmds.resize(static_cast<size_t>(q.cmds_size()));
    for (int i = 0; i < q.cmds_size(); ++i) cmdToIotpb<true>(*q.mutable_cmds(i), p.Cmds[static_cast<size_t>(i)]);
    q.clear_cmds();
    return p;
}

}  // namespace pellwin::qorviotpb
