#include "prometheus/family.h"

#include <cmath>
#include <set>

#include "prometheus/text.h"

namespace pellwin::prometheus {

const char* KindName(Kind k) { return k == Kind::Counter ? "counter" : "gauge"; }

Family::Family(std::string name, std::string help, Kind kind, std::vector<std::string> labels)
    : name_(std::move(name)), help_(std::move(help)), kind_(kind), labels_(std::move(labels)) {}

Result<FamilyPtr> Family::Make(std::string name, std::string help, Kind kind, std::vector<std::string> labels) {
    if (!ValidMetricName(name)) return Error("prometheus: invalid metric name");
    if (!ValidUtf8(help)) return Error::Format("prometheus: %s: help text is not UTF-8", name);
    std::set<std::string> seen;
    for (const auto& l : labels) {
        if (!ValidLabelName(l)) return Error::Format("prometheus: %s: invalid label name", name);
        if (!seen.insert(l).second) return Error::Format("prometheus: %s: label %s twice", name, l);
    }
    return FamilyPtr(new Family(std::move(name), std::move(help), kind, std::move(labels)));
}

Status Family::checkValues(const std::vector<std::string>& values) const {
    if (values.size() != labels_.size())
        return Error::Format("prometheus: %s: %d label values for %d labels", name_,
                             static_cast<int64_t>(values.size()), static_cast<int64_t>(labels_.size()));
    for (const auto& v : values)
        if (!ValidUtf8(v)) return Error::Format("prometheus: %s: label value is not UTF-8", name_);
    return Ok();
}

Status Family::Set(const std::vector<std::string>& values, double v) {
    if (kind_ != Kind::Gauge) return Error::Format("prometheus: %s: a counter is only increased", name_);
    auto st = checkValues(values);
    if (!st) return st;
    std::lock_guard<std::mutex> lk(mu_);
    series_[values] = v;
    return Ok();
}

Status Family::Add(const std::vector<std::string>& values, double delta) {
    if (kind_ == Kind::Counter && !(delta >= 0))
        return Error::Format("prometheus: %s: a counter cannot go down", name_);
    auto st = checkValues(values);
    if (!st) return st;
    std::lock_guard<std::mutex> lk(mu_);
    series_[values] += delta;
    return Ok();
}

double Family::Value(const std::vector<std::string>& values) const {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = series_.find(values);
    return it == series_.end() ? 0 : it->second;
}

void Family::WriteText(std::string& out) const {
    std::lock_guard<std::mutex> lk(mu_);
    if (series_.empty()) return;
    out += "# HELP " + name_ + " " + EscapeHelp(help_) + "\n";
    out += "# TYPE " + name_ + " " + KindName(kind_) + "\n";
    for (const auto& [values, v] : series_) {
        out += name_;
        if (!labels_.empty()) {
            out += '{';
            for (size_t i = 0; i < labels_.size(); ++i) {
                if (i) out += ',';
                out += labels_[i] + "=\"" + EscapeLabelValue(values[i]) + "\"";
            }
            out += '}';
        }
        out += ' ' + FormatValue(v) + '\n';
    }
}

}  // namespace pellwin::prometheus
