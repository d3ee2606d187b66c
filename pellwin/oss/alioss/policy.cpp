#include "oss/alioss/policy.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace pellwin::oss::alioss {
namespace {

const char kResourcePrefix[] = "acs:oss:*:*:";

void writeText(rapidjson::Writer<rapidjson::StringBuffer>& w, const std::string& s) {
    w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
}

void writeList(rapidjson::Writer<rapidjson::StringBuffer>& w, const std::vector<std::string>& list) {
    w.StartArray();
    for (const std::string& s : list) writeText(w, s);
    w.EndArray();
}

// The directory prefixes a listing below the parts may use: "a/", "a/b/",
// ..., the last one with "*".
std::vector<std::string> dirPrefixes(const std::vector<std::string>& parts) {
    std::vector<std::string> pieces;
    for (const std::string& part : parts) {
        size_t start = 0;
        for (;;) {
            const size_t slash = part.find('/', start);
            std::string piece = part.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (piece.find_first_not_of(" \t") != std::string::npos) pieces.push_back(piece);
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    std::vector<std::string> prefixes;
    std::string acc;
    for (const std::string& p : pieces) {
        acc += p + "/";
        prefixes.push_back(acc);
    }
    if (!prefixes.empty()) prefixes.back() += "*";
    return prefixes;
}

}  // namespace

Statement& Statement::AddAction(const std::vector<std::string>& actions) {
    Action.insert(Action.end(), actions.begin(), actions.end());
    return *this;
}

Statement& Statement::AddResource(const std::vector<std::string>& resources) {
    Resource.insert(Resource.end(), resources.begin(), resources.end());
    return *this;
}

Statement& Statement::AddActionRead() { return AddAction({"oss:Get*", "oss:List*"}); }

Statement& Statement::AddActionWrite() {
    return AddAction({"oss:PutObject", "oss:AppendObject", "oss:PostObject", "oss:*MultipartUpload", "oss:UploadPart"});
}

Statement& Statement::AddActionRW() { return AddActionRead().AddActionWrite(); }

Statement& Policy::CreateDefStatement() {
    Statements.push_back(Statement{"Allow", {}, {}, {}});
    return Statements.back();
}

void Policy::AllowDir(const std::string& bucket, const std::vector<std::string>& parts) {
    std::vector<std::string> path{bucket};
    path.insert(path.end(), parts.begin(), parts.end());
    CreateDefStatement().AddAction({"oss:*"}).AddResource({ResourceLimit(path)});
    Statement& list = CreateDefStatement().AddAction({"oss:ListObjects"}).AddResource({kResourcePrefix + bucket});
    std::vector<std::string> prefixes = dirPrefixes(parts);
    if (!prefixes.empty()) list.Condition["StringLike"]["oss:Prefix"] = std::move(prefixes);
}

std::string Policy::String() const {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("Version");
    writeText(w, Version);
    w.Key("Statement");
    w.StartArray();
    for (const Statement& s : Statements) {
        w.StartObject();
        w.Key("Effect");
        writeText(w, s.Effect);
        w.Key("Action");
        writeList(w, s.Action);
        w.Key("Resource");
        writeList(w, s.Resource);
        if (!s.Condition.empty()) {
            w.Key("Condition");
            w.StartObject();
            for (const auto& [op, keys] : s.Condition) {
                writeText(w, op);
                w.StartObject();
                for (const auto& [key, values] : keys) {
                    writeText(w, key);
                    writeList(w, values);
                }
                w.EndObject();
            }
            w.EndObject();
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return sb.GetString();
}

std::string ResourceLimit(const std::vector<std::string>& parts) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) joined += (i ? "/" : "") + parts[i];
    if (!joined.empty() && joined.back() == '/') joined.pop_back();
    return kResourcePrefix + joined + "/*";
}

std::string ResourceLimitBucket(const std::string& bucket) { return kResourcePrefix + bucket + "/*"; }

}  // namespace pellwin::oss::alioss
