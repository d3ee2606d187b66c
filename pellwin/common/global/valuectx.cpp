#include "common/global/valuectx.h"

#include <any>

namespace pellwin::global {

const qorvtx::Key& ctxKey() {
    static const char tag = 0;
    static const qorvtx::Key key = qorvtx::Key::Private(&tag);
    return key;
}

void SetCtxValue(const qorvtx::ContextPtr& ctx, CtxValuePtr v) {
    if (ctx) ctx->SetValue(ctxKey(), std::move(v));
}

CtxValuePtr GetCtxValue(const qorvtx::ContextPtr& ctx) {
    if (!ctx) return nullptr;
    auto [value, found] = ctx->GetValue(ctxKey());
    if (!found) return nullptr;
    const auto* v = std::any_cast<CtxValuePtr>(&value);
    return v ? *v : nullptr;
}

void SetToken(const qorvtx::ContextPtr& ctx, SessionInfoPtr session) {
    if (auto v = GetCtxValue(ctx)) v->Token = std::move(session);
}

SessionInfoPtr GetToken(const qorvtx::ContextPtr& ctx) {
    auto v = GetCtxValue(ctx);
    return v ? v->Token : nullptr;
}

}  // namespace pellwin::global
