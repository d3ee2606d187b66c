#include "prometheus/registry.h"

namespace pellwin::prometheus {

Status Registry::Register(FamilyPtr f) {
    if (!f) return Error("prometheus: no family");
    std::lock_guard<std::mutex> lk(mu_);
    for (const auto& have : families_)
        if (have->Name() == f->Name()) return Error::Format("prometheus: %s registered twice", f->Name());
    families_.push_back(std::move(f));
    return Ok();
}

std::string Registry::Gather() const {
    std::vector<FamilyPtr> all;
    {
        std::lock_guard<std::mutex> lk(mu_);
        all = families_;
    }
    std::string out;
    for (const auto& f : all) f->WriteText(out);
    return out;
}

size_t Registry::Size() const {
    std::lock_guard<std::mutex> lk(mu_);
    return families_.size();
}

}  // namespace pellwin::prometheus
