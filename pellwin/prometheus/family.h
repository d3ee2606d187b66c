// One metric family: a name, a help text, its kind and its label names, and
// one series per list of label values. A family writes nothing until its
// first series exists.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "baselib/common/result.h"

namespace pellwin::prometheus {

enum class Kind { Counter, Gauge };

const char* KindName(Kind k);

class Family {
public:
    // Checks the name, the label names (no repeats) and that the help text
    // is UTF-8.
    static Result<std::shared_ptr<Family>> Make(std::string name, std::string help, Kind kind,
                                                std::vector<std::string> labels);

    // Gauges only. Label values must be UTF-8 and as many as the labels.
    Status Set(const std::vector<std::string>& values, double v);
    // Counters never go down: a negative or NaN step is refused.
    Status Add(const std::vector<std::string>& values, double delta);
    // The series' value, 0 when it does not exist yet.
    double Value(const std::vector<std::string>& values) const;

    const std::string& Name() const { return name_; }
    Kind Type() const { return kind_; }
    // "# HELP", "# TYPE" and the series lines, or nothing without series.
    void WriteText(std::string& out) const;

private:
    Family(std::string name, std::string help, Kind kind, std::vector<std::string> labels);
    Status checkValues(const std::vector<std::string>& values) const;

    const std::string name_, help_;
    const Kind kind_;
    const std::vector<std::string> labels_;
    mutable std::mutex mu_;
    std::map<std::vector<std::string>, double> series_;
};

using FamilyPtr = std::shared_ptr<Family>;

}  // namespace pellwin::prometheus
