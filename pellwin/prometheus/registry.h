// The families one listener exposes, written in the order they were
// registered.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "prometheus/family.h"

namespace pellwin::prometheus {

class Registry {
public:
    // A second family of the same name is refused.
    Status Register(FamilyPtr f);
    // The whole exposition text.
    std::string Gather() const;
    size_t Size() const;

private:
    mutable std::mutex mu_;
    std::vector<FamilyPtr> families_;
};

}  // namespace pellwin::prometheus
