#include "logs/redact.h"

#include <cctype>
#include <vector>

#include "baselib/common/text.h"
#include "logs/utf8.h"

namespace pellwin::logs {

const char kRedacted[] = "[redacted]";

namespace {

const char* const kSecretNames[] = {
    "pass",          "password",         "user_pass",      "seelog_pass",  "signkey",
    "did_signkey",   "sign_key",         "session_key",    "access_signkey", "access_token",
    "client_seckey", "access_keysecret", "security_token", "dec_key",      "private_config",
    "pwd",           "lsign",            "ssid_pwd",       "slat_signkey",
    "access_secret", "AccessKey",
    "refresh_token", "client_signkey",
    // A recording's AES key, the device's lslat, and an MJPEG link whose
    // query carries its sign key: the whole value goes.
    "record_key",    "lslat",            "mjpeg_link",
    // The agent's own settings that hold keys.
    "default_client_secret", "api_token", "qerpc_default_key", "local_conn_key", "flv_sign_key",
};

// A validating single-pass rewriter: copies the document without the
// whitespace between tokens and with the value of every secret member
// replaced. No recursion: nesting depth is the sender's choice.
class Rewriter {
public:
    Rewriter(std::string_view in, std::string& out) : s_(in), out_(out) {}

    bool redactedAny() const { return redactedAny_; }

    bool run() {
        State state = State::Value;
        for (;;) {
            skipSpace();
            switch (state) {
            case State::Value: {
                if (pendingRedact_) {
                    pendingRedact_ = false;
                    redactedAny_ = true;
                    emit("\"");
                    emit(kRedacted);
                    emit("\"");
                    suppressDepth_ = static_cast<long>(stack_.size());
                }
                if (i_ >= s_.size()) return false;
                char c = s_[i_];
                if (c == '{' || c == '[') {
                    emitChar(c);
                    stack_.push_back(c);
                    ++i_;
                    state = c == '{' ? State::ObjectFirst : State::ArrayFirst;
                    continue;
                }
                if (c == '"') {
                    if (!string(nullptr)) return false;
                } else if (!scalar()) {
                    return false;
                }
                state = valueDone();
                continue;
            }
            case State::ObjectFirst:
                if (peek('}')) {
                    state = close('}');
                    continue;
                }
                state = State::Key;
                continue;
            case State::Key: {
                std::string key;
                if (!peek('"') || !string(&key)) return false;
                skipSpace();
                if (!peek(':')) return false;
                emitChar(':');
                ++i_;
                if (IsSecretKey(key)) pendingRedact_ = true;
                state = State::Value;
                continue;
            }
            case State::ArrayFirst:
                if (peek(']')) {
                    state = close(']');
                    continue;
                }
                state = State::Value;
                continue;
            case State::After: {
                if (i_ >= s_.size()) return false;
                char c = s_[i_];
                if (c == ',') {
                    emitChar(',');
                    ++i_;
                    state = stack_.back() == '{' ? State::Key : State::Value;
                    continue;
                }
                if (c == '}' || c == ']') {
                    if ((c == '}') != (stack_.back() == '{')) return false;
                    state = close(c);
                    continue;
                }
                return false;
            }
            case State::Done:
                return i_ == s_.size();
            }
        }
    }

private:
    enum class State { Value, ObjectFirst, Key, ArrayFirst, After, Done };

    // The state after a complete value; a redacted value ends its silence.
    State valueDone() {
        if (suppressDepth_ >= 0 && static_cast<long>(stack_.size()) == suppressDepth_) suppressDepth_ = -1;
        return stack_.empty() ? State::Done : State::After;
    }

    bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
    void skipSpace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    void emit(std::string_view t) {
        if (suppressDepth_ < 0) out_ += t;
    }
    void emitChar(char c) {
        if (suppressDepth_ < 0) out_ += c;
    }

    // Pops a container closed by c and returns the state after it.
    State close(char c) {
        emitChar(c);
        ++i_;
        stack_.pop_back();
        return valueDone();
    }

    // A string token; `key` receives its decoded ASCII view when given.
    bool string(std::string* key) {
        ++i_;
        std::string raw = "\"";
        while (i_ < s_.size()) {
            char c = s_[i_];
            auto u = static_cast<uint8_t>(c);
            if (c == '"') {
                raw += '"';
                ++i_;
                emit(raw);
                return true;
            }
            if (u < 0x20) return false;
            if (c == '\\') {
                if (i_ + 1 >= s_.size()) return false;
                char e = s_[i_ + 1];
                if (e == 'u') {
                    if (i_ + 5 >= s_.size()) return false;
                    int v = 0;
                    for (size_t k = 2; k < 6; ++k) {
                        int h = HexDigitValue(s_[i_ + k]);
                        if (h < 0) return false;
                        v = v * 16 + h;
                    }
                    if (key) *key += v < 0x80 ? static_cast<char>(v) : '\x80';
                    raw.append(s_.data() + i_, 6);
                    i_ += 6;
                    continue;
                }
                static const std::string_view simple = "\"\\/bfnrt";
                if (simple.find(e) == std::string_view::npos) return false;
                if (key) *key += e == '"' || e == '\\' || e == '/' ? e : '\x80';
                raw.append(s_.data() + i_, 2);
                i_ += 2;
                continue;
            }
            size_t n = Utf8SequenceLength(s_, i_);
            if (n == 0) {
                raw += "\\ufffd";  // invalid UTF-8 becomes U+FFFD
                if (key) *key += '\x80';
                ++i_;
                continue;
            }
            raw.append(s_.data() + i_, n);
            if (key) *key += n == 1 ? c : '\x80';
            i_ += n;
        }
        return false;
    }

    // A number or one of true, false, null.
    bool scalar() {
        for (std::string_view lit : {"true", "false", "null"}) {
            if (s_.substr(i_, lit.size()) == lit) {
                emit(lit);
                i_ += lit.size();
                return true;
            }
        }
        size_t start = i_;
        if (peek('-')) ++i_;
        if (peek('0')) {
            ++i_;
        } else if (i_ < s_.size() && s_[i_] >= '1' && s_[i_] <= '9') {
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        } else {
            return false;
        }
        if (peek('.')) {
            ++i_;
            size_t d = i_;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
            if (i_ == d) return false;
        }
        if (peek('e') || peek('E')) {
            ++i_;
            if (peek('+') || peek('-')) ++i_;
            size_t d = i_;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
            if (i_ == d) return false;
        }
        emit(s_.substr(start, i_ - start));
        return true;
    }

    std::string_view s_;
    std::string& out_;
    size_t i_ = 0;
    std::vector<char> stack_;
    bool pendingRedact_ = false;
    bool redactedAny_ = false;
    long suppressDepth_ = -1;
};

}  // namespace

bool IsSecretKey(std::string_view name) {
    for (const char* s : kSecretNames)
        if (EqualFold(name, s)) return true;
    return false;
}

bool RedactJson(std::string_view json, std::string& out, bool* found) {
    out.clear();
    Rewriter r(json, out);
    if (!r.run()) {
        out.clear();
        return false;
    }
    if (found) *found = r.redactedAny();
    return true;
}

}  // namespace pellwin::logs
