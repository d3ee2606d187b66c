#pragma once
// Protection of secrets kept in the client's databases (device and account
// passwords, login records), readable back only by the account that wrote
// them on this machine.
//
// A protected text is "dp1:" followed by the Base64 of a 12-byte nonce, the
// AES-256-GCM ciphertext and its 16-byte tag. The 32-byte key lives in
// $XDG_DATA_HOME/ostrel/dataprotect.key (~/.local/share when unset), made on
// first use (folder 0700, file 0600). A key file that group or others may
// read or write, that another user owns, or that is not a plain 32-byte file
// is refused; the error names the file, never its content.
#include <memory>
#include <string>
#include <string_view>

namespace ostrel::dataprotect {

inline constexpr std::string_view kMarker = "dp1:";

// True when the text carries the marker (whether or not it authenticates).
bool isProtected(std::string_view stored);

enum class Status {
    Ok,            // clear text recovered
    NotProtected,  // no marker: an older plain value, to be taken as it stands
    Failed,        // marked but unreadable: wrong key, damaged, or no key
};

// Protects and unprotects under the key of one key file. Thread-safe.
class Protector {
public:
    explicit Protector(std::string keyPath);
    ~Protector();
    Protector(const Protector&) = delete;
    Protector& operator=(const Protector&) = delete;

    const std::string& keyPath() const { return keyPath_; }

    // out = "dp1:..." on success; false with `error` when no key could be had
    // or encryption failed.
    bool protect(std::string_view clear, std::string& out, std::string& error);
    // Ok with `clear` set; NotProtected with `clear` = stored; Failed with
    // `clear` empty and `error` set.
    Status unprotect(std::string_view stored, std::string& clear, std::string& error);

private:
    bool key(std::string& error);

    std::string keyPath_;
    struct State;
    std::unique_ptr<State> state_;
};

// $XDG_DATA_HOME/ostrel/dataprotect.key, with ~/.local/share when the
// variable is unset or not absolute.
std::string defaultKeyPath();

// The process-wide protector over defaultKeyPath(), taken at first use.
std::shared_ptr<Protector> current();
// Forgets the process-wide protector, so the next use reads the environment
// again (tests, a changed home). Protectors handed out stay valid.
void resetCurrent();

// The process-wide protector's operations.
bool protect(std::string_view clear, std::string& out, std::string& error);
Status unprotect(std::string_view stored, std::string& clear, std::string& error);

}  // namespace ostrel::dataprotect
