#pragma once
// The client side of an update test: a private temporary folder with the
// settings file (OSTREL_SETTINGS_FILE), the cache home (XDG_CACHE_HOME) and a
// test installer that adds a line with its one argument to a marker file.
#include <string>

namespace fake_update {

class UpdateClientEnv {
public:
    UpdateClientEnv();
    ~UpdateClientEnv();
    UpdateClientEnv(const UpdateClientEnv&) = delete;
    UpdateClientEnv& operator=(const UpdateClientEnv&) = delete;

    bool ok() const { return !root_.empty(); }
    const std::string& root() const { return root_; }
    // <root>/cache/ostrel/Update
    std::string updateFolder() const { return root_ + "/cache/ostrel/Update"; }
    // The test installer, and the marker it writes to (one line per run).
    std::string installer() const { return root_ + "/installer.sh"; }
    std::string marker() const { return root_ + "/installed"; }

    // Writes the four update settings and reloads the client's settings.
    bool configure(const std::string& serviceUrl, const std::string& keyHex, const std::string& caFile,
                   const std::string& installer);

private:
    std::string root_;
};

}  // namespace fake_update
